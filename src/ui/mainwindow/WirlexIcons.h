// The main window's icons: taken from the desktop's icon theme by their standard names,
// else drawn here, so no button is ever blank. User-interface thread only.
#pragma once

#include <QIcon>
#include <vector>

enum class TWirlexIcon { Connect, Disconnect, Help, Settings, Quit, Clear, Copy, Paste, Cut, Save, Transfer };

// The theme's icon of that kind, or the drawn one at `size` pixels.
QIcon WirlexIcon(TWirlexIcon kind, int size);

// The two image lists of the main window, in their index order (the transfer command
// takes its icon from WirlexIcon, outside the lists):
//   16 px (10): 0 cut, 1 copy, 2 paste, 3 clear, 4 connect, 5 disconnect, 6 settings,
//               7 quit, 8 help, 9 save;
//   22 px (9):  0 connect, 1 disconnect, 2 help, 3 settings, 4 quit, 5 clear, 6 copy,
//               7 paste, 8 save.
std::vector<QIcon> MakeImageList16();
std::vector<QIcon> MakeImageList22();
