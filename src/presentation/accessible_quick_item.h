#pragma once

// Makes a screen reader hear a greyed-out item as unavailable. Qt Quick 6.4 reports every item as
// enabled to the accessibility bridge, whatever its enabled flag; later versions read the flag as
// this does. Installed once, before any view is shown.
void installAccessibleQuickItems();
