#pragma once

// Whether the desktop asks applications for dark colours.
bool systemPrefersDark();
