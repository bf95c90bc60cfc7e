// Entry of pagesend on the emulated machine. The window system has no
// screen, so a person drives the dialog with steps on the command line,
// which are played as the dialog's input once it is open, one step each
// time the dialog has nothing left to do. Message boxes are printed as
// they appear.
//
//   pagesend [--lang en|de|fr] [--program WINPATH] [STEP...]
//
// The program stands in for the pagesend.exe that the setup program
// installs (pagesend_install.h), unless --program places it elsewhere. The
// exit status is 1 when a step cannot be played (a printer the list does
// not hold, a control that is disabled or hidden, steps left when the
// dialog closed) or when a message box appeared.
//
// The machine is the one WINEMU_ROOT names (see winemu.h). Printer names,
// file names and the program's path on the command line are UTF-8 text
// whose characters all have a place in the machine's code page 1252 (see
// cmdline_text.h).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cmdline_args.h"
#include "cmdline_machine.h"
#include "cmdline_text.h"
#include "pagesend.h"
#include "pagesend_install.h"
#include "uiemu.h"
#include "winemu.h"

namespace {

enum StepKind { STEP_SELECT, STEP_MEDIA, STEP_LETTER, STEP_A4, STEP_FILE, STEP_PRINT, STEP_SHOW,
                STEP_ENTER, STEP_ESC, STEP_CLOSE, STEP_EXIT };

struct Step {
    StepKind kind;
    std::string text;
    int n;
    std::string flag;   // the step as given on the command line
};

struct Script {
    std::vector<Step> steps;
    size_t next = 0;
    int boxes = 0;
    bool failed = false;  // a step could not be played
};

const char kUsage[] =
    "usage: pagesend [--lang en|de|fr] [--program WINPATH] [STEP...]\n"
    "Opens the direct-print dialog and plays the steps as a person's input:\n"
    "  --select NAME   click printer NAME in the printer list\n"
    "  --media N       click media button N (0 Auto (Plain Paper) ... 7 MPT Card)\n"
    "  --letter, --a4  click the paper size\n"
    "  --file NAME     type NAME into the file-name field (AutoSelect=0)\n"
    "  --print         click Print\n"
    "  --show          print what the dialog shows\n"
    "  --enter, --esc  press Enter or Esc\n"
    "  --close         click the close box\n"
    "  --exit          click Exit\n"
    "Without steps the dialog is shown as it opens. The program is the one the\n"
    "setup program installs, " PAGESEND_INSTALL_PROGRAM ", with\n"
    "pagesend.ini and the print files beside it; --program places it at another\n"
    "Windows path of the machine. The machine is the folder WINEMU_ROOT names\n"
    "(not set: ./winemu). The exit status is 1 when there is no machine, a step\n"
    "cannot be played or a message box appeared, 2 for bad arguments.\n";

// Dialog texts are in code page 1252; the terminal takes UTF-8.
std::string ToUtf8(const char *psz, bool stripMnemonic)
{
    std::string ansi;
    for (const char *p = psz; p && *p; ++p) {
        if (stripMnemonic && *p == '&') {
            if (p[1] != '&') {
                continue;
            }
            ++p;
        }
        ansi += *p;
    }
    return CmdLine_AnsiToUtf8(ansi);
}

std::string ControlText(HWND hDlg, int id)
{
    char sz[1024];
    GetDlgItemTextA(hDlg, id, sz, sizeof(sz));
    return ToUtf8(sz, true);
}

std::string Radio(HWND hDlg, int id)
{
    std::string s = IsDlgButtonChecked(hDlg, id) == BST_CHECKED ? "(x) " : "( ) ";
    s += ControlText(hDlg, id);
    if (!IsWindowEnabled(GetDlgItem(hDlg, id))) {
        s += " [disabled]";
    }
    return s;
}

void ShowDialog(HWND hDlg)
{
    char sz[1024];
    GetWindowTextA(hDlg, sz, sizeof(sz));
    std::printf("%s\n", ToUtf8(sz, false).c_str());
    std::printf("  %s\n", ControlText(hDlg, IDC_PRINTERGROUP).c_str());
    HWND hList = GetDlgItem(hDlg, IDC_PRINTERLIST);
    LRESULT count = SendMessageA(hList, LB_GETCOUNT, 0, 0);
    LRESULT sel = SendMessageA(hList, LB_GETCURSEL, 0, 0);
    if (count <= 0) {
        std::printf("    (none)\n");
    }
    for (LRESULT i = 0; i < count; ++i) {
        std::string item(size_t(SendMessageA(hList, LB_GETTEXTLEN, WPARAM(i), 0)) + 1, '\0');
        SendMessageA(hList, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(item.data()));
        std::printf("    %s %s\n", i == sel ? "*" : " ", ToUtf8(item.c_str(), false).c_str());
    }
    std::printf("    port: %s\n", ControlText(hDlg, IDC_PORT).c_str());
    if (IsWindowVisible(GetDlgItem(hDlg, IDC_LETTER))) {
        std::printf("  %s %s  %s\n", ControlText(hDlg, IDC_SIZEGROUP).c_str(), Radio(hDlg, IDC_LETTER).c_str(),
                    Radio(hDlg, IDC_A4).c_str());
    }
    if (IsWindowVisible(GetDlgItem(hDlg, IDC_FILENAME))) {
        std::printf("  %s %s\n", ControlText(hDlg, IDC_FILELABEL).c_str(), ControlText(hDlg, IDC_FILENAME).c_str());
    }
    for (int id = IDC_MEDIA_FIRST; id <= IDC_MEDIA_LAST; ++id) {
        std::printf("  %d %s\n", id - IDC_MEDIA_FIRST, Radio(hDlg, id).c_str());
    }
    std::printf("  [%s]%s  [%s]\n", ControlText(hDlg, IDC_PRINT).c_str(),
                IsWindowEnabled(GetDlgItem(hDlg, IDC_PRINT)) ? "" : " disabled", ControlText(hDlg, IDC_EXIT).c_str());
    std::fflush(stdout);
}

int PrintBox(const EMU_MESSAGEBOX *pBox, void *pContext)
{
    auto *script = static_cast<Script *>(pContext);
    ++script->boxes;
    std::printf("message box [%s]: %s\n", ToUtf8(pBox->pszCaption, false).c_str(),
                ToUtf8(pBox->pszText, false).c_str());
    std::fflush(stdout);
    return 0;
}

// A step that cannot be played ends the input, and the program fails.
BOOL Fail(Script *script, const std::string &why)
{
    std::fprintf(stderr, "pagesend: %s\n", why.c_str());
    script->failed = true;
    return FALSE;
}

// Clicks a button as a person would: only one that is shown and enabled.
BOOL Click(Script *script, HWND hDlg, int id, const Step &step)
{
    HWND hButton = GetDlgItem(hDlg, id);
    if (!IsWindowVisible(hButton) || !IsWindowEnabled(hButton)) {
        return Fail(script, step.flag + ": \"" + ControlText(hDlg, id) + "\" is " +
                                (IsWindowVisible(hButton) ? "disabled" : "not shown"));
    }
    PostMessageA(hButton, BM_CLICK, 0, 0);
    return TRUE;
}

// Plays the next step; FALSE ends the input (and with it the program).
BOOL PlayNextStep(void *pContext)
{
    auto *script = static_cast<Script *>(pContext);
    HWND hDlg = FindWindowA("#32770", nullptr);
    if (script->next >= script->steps.size()) {
        return FALSE;
    }
    if (!hDlg) {
        return Fail(script, "the dialog is not open for " + script->steps[script->next].flag);
    }
    const Step &step = script->steps[script->next++];
    switch (step.kind) {
    case STEP_SELECT: {
        HWND hList = GetDlgItem(hDlg, IDC_PRINTERLIST);
        LRESULT i = SendMessageA(hList, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(step.text.c_str()));
        if (i == LB_ERR || !EmuSelectListItem(hList, int(i))) {
            return Fail(script, "the printer list holds no \"" + ToUtf8(step.text.c_str(), false) + "\"");
        }
        break;
    }
    case STEP_MEDIA: return Click(script, hDlg, IDC_MEDIA_FIRST + step.n, step);
    case STEP_LETTER: return Click(script, hDlg, IDC_LETTER, step);
    case STEP_A4: return Click(script, hDlg, IDC_A4, step);
    case STEP_FILE: {
        HWND hEdit = GetDlgItem(hDlg, IDC_FILENAME);
        if (!IsWindowVisible(hEdit)) {
            return Fail(script, "the dialog shows no file-name field (AutoSelect is on)");
        }
        SetFocus(hEdit);
        PostMessageA(hEdit, EM_SETSEL, 0, -1);
        for (char c : step.text) {
            PostMessageA(hEdit, WM_CHAR, WPARAM(static_cast<unsigned char>(c)), 0);
        }
        break;
    }
    case STEP_PRINT: return Click(script, hDlg, IDC_PRINT, step);
    case STEP_SHOW: ShowDialog(hDlg); break;
    case STEP_ENTER: PostMessageA(hDlg, WM_KEYDOWN, VK_RETURN, 0); break;
    case STEP_ESC: PostMessageA(hDlg, WM_KEYDOWN, VK_ESCAPE, 0); break;
    case STEP_CLOSE: PostMessageA(hDlg, WM_SYSCOMMAND, SC_CLOSE, 0); break;
    case STEP_EXIT: return Click(script, hDlg, IDC_EXIT, step);
    }
    return TRUE;
}

// Reads the arguments into the steps, the language and the program's path
// (empty: none given). False when they cannot be taken; the reason has
// been told on stderr.
bool ParseArgs(int argc, char **argv, Script *script, LANGID *pLang, std::string *pProgram)
{
    struct Flag {
        const char *name;
        StepKind kind;
    } const flags[] = {
        {"--letter", STEP_LETTER}, {"--a4", STEP_A4},   {"--print", STEP_PRINT}, {"--show", STEP_SHOW},
        {"--enter", STEP_ENTER},   {"--esc", STEP_ESC}, {"--close", STEP_CLOSE}, {"--exit", STEP_EXIT},
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool hasValue = i + 1 < argc;
        bool known = false;
        for (const Flag &f : flags) {
            if (a == f.name) {
                script->steps.push_back(Step{f.kind, "", 0, a});
                known = true;
            }
        }
        if (known) {
            continue;
        }
        if (a != "--select" && a != "--file" && a != "--program" && a != "--media" && a != "--lang") {
            CmdLine_Unknown("pagesend", a.c_str());
            return false;
        }
        if (!hasValue) {
            CmdLine_MissingValue("pagesend", a.c_str());
            return false;
        }
        std::string v = argv[++i];
        std::string ansi;
        if ((a == "--select" || a == "--file" || a == "--program") &&
            !CmdLine_OptionToAnsi("pagesend", a.c_str(), v.c_str(), &ansi)) {
            return false;
        }
        if (a == "--select") {
            script->steps.push_back(Step{STEP_SELECT, ansi, 0, a + " " + v});
        } else if (a == "--file") {
            script->steps.push_back(Step{STEP_FILE, ansi, 0, a + " " + v});
        } else if (a == "--media") {
            long n = 0;
            if (!CmdLine_Number("pagesend", a.c_str(), v.c_str(), 0, MEDIA_COUNT - 1, &n)) {
                return false;
            }
            script->steps.push_back(Step{STEP_MEDIA, "", int(n), a + " " + v});
        } else if (a == "--lang") {
            static const char *const kLanguages[] = {"en", "de", "fr"};
            static const LANGID kLangIds[] = {MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT),
                                              MAKELANGID(LANG_GERMAN, SUBLANG_DEFAULT),
                                              MAKELANGID(LANG_FRENCH, SUBLANG_DEFAULT)};
            int k = CmdLine_Choice("pagesend", a.c_str(), v.c_str(), kLanguages);
            if (k < 0) {
                return false;
            }
            *pLang = kLangIds[k];
        } else {
            *pProgram = ansi;
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    Script script;
    LANGID lang = MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT);
    std::string program;
    if (CmdLine_WantsHelp(argc, argv)) {
        return CmdLine_Help(kUsage);
    }
    if (!ParseArgs(argc, argv, &script, &lang, &program)) {
        return CMDLINE_BAD_ARGUMENTS;
    }
    if (script.steps.empty()) {
        script.steps.push_back(Step{STEP_SHOW, "", 0, "--show"});
    }
    EmuSetUiLanguage(lang);
    // The machine is chosen first: choosing it resets the program's path.
    // Without a printer the dialog says "No Printer in this system"; which
    // machine that was is told here.
    if (!CmdLine_OpenMachine("pagesend")) {
        return 1;
    }
    CmdLine_CheckAnyPrinter("pagesend");
    EmuSetModulePath(program.empty() ? PAGESEND_INSTALL_PROGRAM : program.c_str());
    EmuSetMessageBoxHandler(PrintBox, &script);
    EmuSetIdleHandler(PlayNextStep, &script);

    std::string cmdLine;
    for (int i = 1; i < argc; ++i) {
        cmdLine += (i > 1 ? " " : "") + std::string(argv[i]);
    }
    int rc = WinMain(GetModuleHandleA(nullptr), nullptr, cmdLine.data(), SW_SHOWNORMAL);
    if (!script.failed && script.next < script.steps.size()) {
        Fail(&script, "the dialog closed before " + script.steps[script.next].flag);
    }
    return script.failed || script.boxes ? 1 : rc;
}
