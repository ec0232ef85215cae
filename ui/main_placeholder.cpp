// The entry is the platform layer's main(), which calls WinMain.
