// Where the setup program installs the direct-print tool: its folder, with
// pagesend.ini and the prepared print files that the settings name, and
// the program's path in that folder.
#pragma once

#define PAGESEND_INSTALL_DIR "C:\\Program Files\\Quorvalen\\pagesend"
#define PAGESEND_INSTALL_PROGRAM PAGESEND_INSTALL_DIR "\\pagesend.exe"
