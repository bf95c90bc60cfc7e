// Text from a command line. A terminal hands a program its arguments as
// UTF-8; the machine's programs take text in its ANSI code page, 1252, in
// the A calls, and as UTF-16 in the W calls. Every argument that names
// something of the machine (a printer, a port, a document, a path, a file
// name typed into a dialog) is taken through CmdLine_ToAnsi, so that all the
// programs read it alike: UTF-8 text whose every character has a byte in
// code page 1252 is taken, anything else is refused with a message (never
// turned into '?'). Text going the other way, to the terminal, is turned
// back into UTF-8.
#pragma once

#include <string>

// The argument in code page 1252. False, with *pError telling why (the
// first character that has no byte in code page 1252, or that the bytes are
// not UTF-8), when it cannot be taken.
bool CmdLine_ToAnsi(const char *pszArg, std::string *pAnsi, std::string *pError);

// CmdLine_ToAnsi for an option's value; when it cannot be taken, tells so
// on stderr as "<program>: <option> "<value>": <why>".
bool CmdLine_OptionToAnsi(const char *pszProgram, const char *pszOption, const char *pszArg, std::string *pAnsi);

// Text in code page 1252 as UTF-16, for the wide calls.
std::u16string CmdLine_AnsiToWide(const std::string &ansi);

// Text in code page 1252 as UTF-8, for the terminal.
std::string CmdLine_AnsiToUtf8(const std::string &ansi);
