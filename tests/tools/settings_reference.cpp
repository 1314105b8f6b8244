// Prints the README's settings reference from the settings table, for
// scripts/update-settings-reference.sh.
#include <iostream>

#include "settings/settings_reference.h"

int main() {
  std::cout << vellumo::SettingsReference();
  return std::cout.good() ? 0 : 1;
}
