// The program's entry on Linux: the resources the build embedded, then
// WinMain, whose result is the exit status.
#include "windows.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);
void RegisterProgramResources();

int main(int, char **) {
    RegisterProgramResources();
    static char commandLine[] = "";
    // The program's own module: any non-null handle stands for it here.
    static int module;
    return WinMain(reinterpret_cast<HINSTANCE>(&module), nullptr, commandLine, SW_SHOWDEFAULT);
}
