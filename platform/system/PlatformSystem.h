#pragma once
// The operating-system calls the game makes for the user's name, the user's
// documents folder and the screen-saver and power-saving switches, with the
// shapes, results and failure codes the game code expects. Backed by the
// password database, the XDG documents folder and SDL's screen-saver switch.

#include <cstdint>

// Size of the path buffer SHGetSpecialFolderPathA fills (the Windows MAX_PATH).
constexpr uint32_t SPECIAL_FOLDER_PATH_SIZE = 260;

// Copies the user's login name and its zero into buffer. *size holds the
// buffer's size on entry and the characters written, zero included, on
// success. Returns 1; 0 when there is no name or the buffer is too small
// (then *size holds the size needed when it is known).
int GetUserNameA(char* buffer, uint32_t* size);

// Folder ids of SHGetSpecialFolderPathA.
constexpr int CSIDL_PERSONAL = 0x0005;

// Writes the folder's absolute path (no trailing separator) into path, which
// holds SPECIAL_FOLDER_PATH_SIZE bytes. For CSIDL_PERSONAL: $XDG_DOCUMENTS_DIR when set,
// else "Documents" in the home folder. With create set the folder is made
// when missing. Returns 1; 0 for another folder id, no home folder, a path
// that does not fit, or a folder that cannot be made.
int SHGetSpecialFolderPathA(void* owner, char* path, int folder, int create);

// Screen-saver and power-saving switches of SystemParametersInfoA. The three
// states start on (the desktop's usual settings); while any of them is off
// the screen saver and display blanking are held off. The GET actions store
// 0 or 1 into the int that pvParam points to; the SET actions take the state
// in uiParam.
constexpr uint32_t SPI_GETSCREENSAVEACTIVE = 0x0010;
constexpr uint32_t SPI_SETSCREENSAVEACTIVE = 0x0011;
constexpr uint32_t SPI_GETLOWPOWERACTIVE = 0x0053;
constexpr uint32_t SPI_GETPOWEROFFACTIVE = 0x0054;
constexpr uint32_t SPI_SETLOWPOWERACTIVE = 0x0055;
constexpr uint32_t SPI_SETPOWEROFFACTIVE = 0x0056;
constexpr uint32_t SPIF_SENDCHANGE = 0x0002;

// Returns 1; 0 for an unknown action or a GET with no pvParam.
int SystemParametersInfoA(uint32_t action, uint32_t uiParam, void* pvParam, uint32_t winIni);
