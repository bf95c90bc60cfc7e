// pagesend's resources, compiled in and found by CreateDialogParamA,
// LoadStringA and LoadIconA through the program's resource export: the
// dialog SAMPLER and the message strings in English, German and French,
// and the program icon. Texts are in code page 1252.
#include "pagesend.h"
#include "uiemu.h"

#define LANG_EN MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT)
#define LANG_DE MAKELANGID(LANG_GERMAN, SUBLANG_DEFAULT)
#define LANG_FR MAKELANGID(LANG_FRENCH, SUBLANG_DEFAULT)

#define DLG_STYLE (WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT)
#define PUSH (WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON)
#define DEFPUSH (WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON)
#define GROUPBOX (WS_VISIBLE | BS_GROUPBOX)
#define LABEL (WS_VISIBLE | WS_GROUP | SS_LEFT)
#define RADIO (WS_VISIBLE | BS_AUTORADIOBUTTON)
#define FIRST_RADIO (RADIO | WS_GROUP | WS_TABSTOP)
#define PRINTER_LIST (WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT)
#define PORT_EDIT (WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_READONLY | ES_AUTOHSCROLL)
#define FILE_EDIT (WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL)

#define COUNT_OF(a) (sizeof(a) / sizeof((a)[0]))

static const EMU_DIALOG_ITEM g_aSamplerEnglish[] = {
    {"BUTTON", "&Print", IDC_PRINT, DEFPUSH, 0, 182, 9, 62, 18},
    {"BUTTON", "E&xit", IDC_EXIT, PUSH, 0, 182, 33, 62, 18},
    {"BUTTON", "&Target Printer", IDC_PRINTERGROUP, GROUPBOX, 0, 5, 3, 165, 82},
    {"LISTBOX", NULL, IDC_PRINTERLIST, PRINTER_LIST, 0, 13, 16, 147, 46},
    {"STATIC", "Print pat&h:", IDC_STATIC, LABEL, 0, 16, 69, 36, 10},
    {"EDIT", NULL, IDC_PORT, PORT_EDIT, 0, 55, 67, 106, 13},
    {"BUTTON", "Media size", IDC_SIZEGROUP, GROUPBOX, 0, 5, 89, 79, 41},
    {"BUTTON", "&Letter", IDC_LETTER, FIRST_RADIO, 0, 11, 98, 63, 11},
    {"BUTTON", "&A4", IDC_A4, RADIO, 0, 11, 113, 67, 12},
    {"BUTTON", "Select File", IDC_FILEGROUP, GROUPBOX, 0, 5, 140, 80, 34},
    {"STATIC", "&File:", IDC_FILELABEL, LABEL, 0, 13, 156, 14, 9},
    {"EDIT", NULL, IDC_FILENAME, FILE_EDIT, 0, 35, 154, 27, 12},
    {"BUTTON", "&Media Type:", IDC_STATIC, GROUPBOX, 0, 96, 89, 141, 111},
    {"BUTTON", "Auto (Plain Paper)", IDC_MEDIA_FIRST + 0, FIRST_RADIO, 0, 105, 101, 120, 10},
    {"BUTTON", "Auto (Transparency)", IDC_MEDIA_FIRST + 1, RADIO, 0, 105, 113, 120, 10},
    {"BUTTON", "MPT Plain Paper", IDC_MEDIA_FIRST + 2, RADIO, 0, 105, 125, 120, 10},
    {"BUTTON", "MPT Transparency", IDC_MEDIA_FIRST + 3, RADIO, 0, 105, 137, 120, 10},
    {"BUTTON", "MPT Label", IDC_MEDIA_FIRST + 4, RADIO, 0, 105, 149, 120, 10},
    {"BUTTON", "MPT Coated Paper", IDC_MEDIA_FIRST + 5, RADIO, 0, 105, 161, 120, 10},
    {"BUTTON", "MPT Envelope", IDC_MEDIA_FIRST + 6, RADIO, 0, 105, 173, 120, 10},
    {"BUTTON", "MPT Card", IDC_MEDIA_FIRST + 7, RADIO, 0, 105, 185, 120, 10},
};

// The German texts run longer: the path label, the file label and the file
// group are wider.
static const EMU_DIALOG_ITEM g_aSamplerGerman[] = {
    {"BUTTON", "&Drucken", IDC_PRINT, DEFPUSH, 0, 182, 9, 62, 18},
    {"BUTTON", "&Beenden", IDC_EXIT, PUSH, 0, 182, 33, 62, 18},
    {"BUTTON", "&Zieldrucker", IDC_PRINTERGROUP, GROUPBOX, 0, 5, 3, 165, 82},
    {"LISTBOX", NULL, IDC_PRINTERLIST, PRINTER_LIST, 0, 13, 16, 147, 46},
    {"STATIC", "Druck&pfad:", IDC_STATIC, LABEL, 0, 13, 69, 40, 10},
    {"EDIT", NULL, IDC_PORT, PORT_EDIT, 0, 55, 67, 106, 13},
    {"BUTTON", "Medienformat:", IDC_SIZEGROUP, GROUPBOX, 0, 5, 89, 85, 41},
    {"BUTTON", "US &Letter", IDC_LETTER, FIRST_RADIO, 0, 11, 98, 70, 11},
    {"BUTTON", "&A4", IDC_A4, RADIO, 0, 11, 113, 70, 12},
    {"BUTTON", "&W\xE4hlen Sie eine Datei aus.", IDC_FILEGROUP, GROUPBOX, 0, 5, 134, 85, 46},
    {"STATIC", "Da&tei:", IDC_FILELABEL, LABEL, 0, 11, 160, 22, 9},
    {"EDIT", NULL, IDC_FILENAME, FILE_EDIT, 0, 35, 158, 50, 12},
    {"BUTTON", "&Medientyp:", IDC_STATIC, GROUPBOX, 0, 96, 89, 141, 111},
    {"BUTTON", "Auto (Normalpapier)", IDC_MEDIA_FIRST + 0, FIRST_RADIO, 0, 105, 101, 120, 10},
    {"BUTTON", "Auto (Folie)", IDC_MEDIA_FIRST + 1, RADIO, 0, 105, 113, 120, 10},
    {"BUTTON", "MZF Normalpapier", IDC_MEDIA_FIRST + 2, RADIO, 0, 105, 125, 120, 10},
    {"BUTTON", "MZF Folie", IDC_MEDIA_FIRST + 3, RADIO, 0, 105, 137, 120, 10},
    {"BUTTON", "MZF Etikett", IDC_MEDIA_FIRST + 4, RADIO, 0, 105, 149, 120, 10},
    {"BUTTON", "MZF Beschichtetes Papier", IDC_MEDIA_FIRST + 5, RADIO, 0, 105, 161, 120, 10},
    {"BUTTON", "MZF Umschlag", IDC_MEDIA_FIRST + 6, RADIO, 0, 105, 173, 120, 10},
    {"BUTTON", "MZF Karte", IDC_MEDIA_FIRST + 7, RADIO, 0, 105, 185, 120, 10},
};

// The French dialog is one unit lower: its media buttons start a unit higher.
static const EMU_DIALOG_ITEM g_aSamplerFrench[] = {
    {"BUTTON", "&Imprimer", IDC_PRINT, DEFPUSH, 0, 182, 9, 62, 18},
    {"BUTTON", "&Quitter ", IDC_EXIT, PUSH, 0, 182, 33, 62, 18},
    {"BUTTON", "Imprimante &cible", IDC_PRINTERGROUP, GROUPBOX, 0, 5, 3, 165, 82},
    {"LISTBOX", NULL, IDC_PRINTERLIST, PRINTER_LIST, 0, 13, 16, 147, 46},
    {"STATIC", "C&hemin d'impression:", IDC_STATIC, LABEL, 0, 13, 69, 74, 10},
    {"EDIT", NULL, IDC_PORT, PORT_EDIT, 0, 89, 67, 72, 13},
    {"BUTTON", "Format du support", IDC_SIZEGROUP, GROUPBOX, 0, 5, 89, 85, 41},
    {"BUTTON", "&Lettre US", IDC_LETTER, FIRST_RADIO, 0, 11, 98, 70, 11},
    {"BUTTON", "&A4", IDC_A4, RADIO, 0, 11, 113, 70, 12},
    {"BUTTON", "Fichier s\xE9lectionn\xE9", IDC_FILEGROUP, GROUPBOX, 0, 5, 139, 85, 34},
    {"STATIC", "&Fichier:", IDC_FILELABEL, LABEL, 0, 11, 155, 30, 9},
    {"EDIT", NULL, IDC_FILENAME, FILE_EDIT, 0, 43, 153, 42, 12},
    {"BUTTON", "&Type de support:", IDC_STATIC, GROUPBOX, 0, 96, 89, 141, 110},
    {"BUTTON", "Auto (papier normal)", IDC_MEDIA_FIRST + 0, FIRST_RADIO, 0, 105, 100, 120, 10},
    {"BUTTON", "Auto (transparent)", IDC_MEDIA_FIRST + 1, RADIO, 0, 105, 112, 120, 10},
    {"BUTTON", "Bac MF Papier normal", IDC_MEDIA_FIRST + 2, RADIO, 0, 105, 124, 120, 10},
    {"BUTTON", "Bac MF Transparent", IDC_MEDIA_FIRST + 3, RADIO, 0, 105, 136, 120, 10},
    {"BUTTON", "Bac MF Etiquette", IDC_MEDIA_FIRST + 4, RADIO, 0, 105, 148, 120, 10},
    {"BUTTON", "Bac MF Papier couch\xE9", IDC_MEDIA_FIRST + 5, RADIO, 0, 105, 160, 120, 10},
    {"BUTTON", "Bac MF Enveloppe", IDC_MEDIA_FIRST + 6, RADIO, 0, 105, 172, 120, 10},
    {"BUTTON", "Bac MF Carte", IDC_MEDIA_FIRST + 7, RADIO, 0, 105, 184, 120, 10},
};

static const EMU_DIALOG_RESOURCE g_aPagesendDialogs[] = {
    {LANG_EN, IDD_SAMPLER, DLG_STYLE, 0, 22, 17, 256, 207, "Print media test pattern", NULL, "MS Sans Serif", 8,
     g_aSamplerEnglish, COUNT_OF(g_aSamplerEnglish)},
    {LANG_DE, IDD_SAMPLER, DLG_STYLE, 0, 22, 17, 256, 207, "Medientestseite drucken", NULL, "MS Sans Serif", 8,
     g_aSamplerGerman, COUNT_OF(g_aSamplerGerman)},
    {LANG_FR, IDD_SAMPLER, DLG_STYLE, 0, 22, 17, 256, 206, "Imprimer la trame de test du support", NULL,
     "MS Sans Serif", 8, g_aSamplerFrench, COUNT_OF(g_aSamplerFrench)},
};

static const EMU_STRING_RESOURCE g_aPagesendStrings[] = {
    {LANG_EN, IDS_NOT_SELECTED, "Not Selected printer"},
    {LANG_EN, IDS_FILE_NOT_FOUND, "File not found"},
    {LANG_EN, IDS_FILE_READ_ERROR, "File read error"},
    {LANG_EN, IDS_MEMORY_ERROR, "Memory allocate error"},
    {LANG_EN, IDS_INPUT_FILE_NAME, "Please input file name."},
    {LANG_EN, IDS_NO_PRINTER, "No Printer in this system"},
    {LANG_EN, IDS_DRIVER_INFO_ERROR, "Error in getting printer driver information"},

    {LANG_DE, IDS_NOT_SELECTED, "Es ist kein Drucker ausgew\xE4hlt."},
    {LANG_DE, IDS_FILE_NOT_FOUND, "Die Datei kann nicht gefunden werden."},
    {LANG_DE, IDS_FILE_READ_ERROR, "Fehler beim Lesen der Datei"},
    {LANG_DE, IDS_MEMORY_ERROR, "Fehler beim Zuweisen von Speicher"},
    {LANG_DE, IDS_INPUT_FILE_NAME, "Bitte geben Sie einen Dateinamen ein."},
    {LANG_DE, IDS_NO_PRINTER, "Das System verf\xFCgt \xFC" "ber keinen Drucker."},
    {LANG_DE, IDS_DRIVER_INFO_ERROR, "Druckertreiberinformationen nicht gefunden."},

    {LANG_FR, IDS_NOT_SELECTED, "Aucune imprimante s\xE9lectionn\xE9" "e"},
    {LANG_FR, IDS_FILE_NOT_FOUND, "Fichier non trouv\xE9"},
    {LANG_FR, IDS_FILE_READ_ERROR, "Erreur de lecture du fichier"},
    {LANG_FR, IDS_MEMORY_ERROR, "Erreur d'allocation m\xE9moire"},
    {LANG_FR, IDS_INPUT_FILE_NAME, "Veuillez entrer le nom du fichier"},
    {LANG_FR, IDS_NO_PRINTER, "Aucune imprimante dans ce syst\xE8me"},
    {LANG_FR, IDS_DRIVER_INFO_ERROR, "Erreur lors de l'obtention des informations sur le pilote d'imprimante"},
};

static const EMU_ICON_RESOURCE g_aPagesendIcons[] = {
    {IDI_PAGESEND, 32, 32},
};

static const EMU_RESOURCES g_PagesendResources = {
    sizeof(EMU_RESOURCES),
    g_aPagesendStrings,
    COUNT_OF(g_aPagesendStrings),
    g_aPagesendDialogs,
    COUNT_OF(g_aPagesendDialogs),
    g_aPagesendIcons,
    COUNT_OF(g_aPagesendIcons),
};

extern "C" DECLSPEC_EXPORT const EMU_RESOURCES *EmuModuleResources(void)
{
    return &g_PagesendResources;
}
