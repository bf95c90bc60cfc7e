// Every message box of pagesend with its text, caption and icon, in the
// three languages of its resources (texts in code page 1252).
#include "pagesend_fixture.h"

namespace {

struct Language {
    const char *name;
    LANGID id;
    const char *notSelected;   // 114
    const char *fileNotFound;  // 126
    const char *readError;     // 127
    const char *memoryError;   // 128
    const char *inputFileName; // 140
    const char *noPrinter;     // 141
    const char *driverInfo;    // 142
};

const Language kLanguages[] = {
    {"English", MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), "Not Selected printer", "File not found", "File read error",
     "Memory allocate error", "Please input file name.", "No Printer in this system",
     "Error in getting printer driver information"},
    {"German", MAKELANGID(LANG_GERMAN, SUBLANG_DEFAULT), "Es ist kein Drucker ausgew\xE4hlt.",
     "Die Datei kann nicht gefunden werden.", "Fehler beim Lesen der Datei", "Fehler beim Zuweisen von Speicher",
     "Bitte geben Sie einen Dateinamen ein.", "Das System verf\xFCgt \xFC" "ber keinen Drucker.",
     "Druckertreiberinformationen nicht gefunden."},
    {"French", MAKELANGID(LANG_FRENCH, SUBLANG_DEFAULT), "Aucune imprimante s\xE9lectionn\xE9" "e", "Fichier non trouv\xE9",
     "Erreur de lecture du fichier", "Erreur d'allocation m\xE9moire", "Veuillez entrer le nom du fichier",
     "Aucune imprimante dans ce syst\xE8me", "Erreur lors de l'obtention des informations sur le pilote d'imprimante"},
};

void PrintTo(const Language &lang, std::ostream *os) { *os << lang.name; }

class MessagesTest : public PagesendTest, public ::testing::WithParamInterface<Language> {
protected:
    // The one box shown since the last call.
    Box TakeBox()
    {
        std::vector<Box> boxes = Boxes();
        EmuClearMessageBoxes();
        EXPECT_EQ(boxes.size(), 1u);
        return boxes.empty() ? Box{"", "", 0} : boxes[0];
    }
    void ExpectBox(const std::string &text, const std::string &caption, UINT type)
    {
        Box b = TakeBox();
        EXPECT_EQ(b.text, text);
        EXPECT_EQ(b.caption, caption);
        EXPECT_EQ(b.type, type);
    }
};

TEST_P(MessagesTest, EveryMessageBox)
{
    const Language &lang = GetParam();
    const std::string app = "Direct Print Application";
    EmuSetUiLanguage(lang.id);
    WriteIni("[Default]\nPrinter=Quorvalen QR-T5072\n[File]\nAutoSelect=0\n");

    Open(); // no printer at all
    ExpectBox(lang.noPrinter, "Error", MB_ICONERROR);
    DestroyWindow(hDlg);

    AddQueue("QR-T5072");
    g_spoolHooks.failEnumAt[1] = g_spoolHooks.enumBufferCalls[1];
    Open();
    ExpectBox(lang.driverInfo, "Error", MB_ICONERROR);
    DestroyWindow(hDlg);

    SpoolHooksReset();
    Open();
    ASSERT_EQ(EmuMessageBoxCount(), 0u);
    Click(IDC_PRINT);
    ExpectBox(lang.inputFileName, app, MB_OK);

    SetDlgItemTextA(hDlg, IDC_FILENAME, "missing.prn");
    Click(IDC_PRINT);
    ExpectBox(std::string(lang.fileNotFound) + ": " + kProgramDir + "missing.prn", "Error", MB_ICONERROR);

    WriteProgramFile("empty.prn", {});
    SetDlgItemTextA(hDlg, IDC_FILENAME, "empty.prn");
    Click(IDC_PRINT);
    ExpectBox(lang.readError, std::string(kProgramDir) + "empty.prn", MB_ICONERROR);

    EmuFailAfter(EMU_FAULT_GLOBALALLOC, 0, 1);
    Click(IDC_PRINT);
    ExpectBox(lang.memoryError, "Error", MB_ICONERROR);

    SendDlgItemMessageA(hDlg, IDC_PRINTERLIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Gone"));
    SendDlgItemMessageA(hDlg, IDC_PRINTERLIST, LB_SETCURSEL, 1, 0);
    Click(IDC_PRINT);
    ExpectBox("Error in OpenPrinter Error code = 1801", "Error", MB_ICONERROR);

    SendDlgItemMessageA(hDlg, IDC_PRINTERLIST, LB_SETCURSEL, WPARAM(-1), 0);
    Click(IDC_PRINT);
    ExpectBox(lang.notSelected, app, MB_OK);
}

INSTANTIATE_TEST_SUITE_P(Languages, MessagesTest, ::testing::ValuesIn(kLanguages),
                         [](const ::testing::TestParamInfo<Language> &info) { return std::string(info.param.name); });

} // namespace
