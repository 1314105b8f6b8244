#include "platform/environment.h"

#include <unistd.h>

#include <cstdlib>

#include "text/text.h"

namespace vellumo {

std::optional<std::string> GetEnvironment(std::string_view name) {
  if (name.empty() || name.find('=') != std::string_view::npos) return std::nullopt;
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> GetEnvironmentNoCase(std::string_view name) {
  if (name.empty()) return std::nullopt;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view variable(*entry);
    std::size_t equals = variable.find('=');
    if (equals == std::string_view::npos) continue;
    if (EqualsNoCase(variable.substr(0, equals), name)) {
      return std::string(variable.substr(equals + 1));
    }
  }
  return std::nullopt;
}

}  // namespace vellumo
