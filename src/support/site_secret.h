#pragma once
// The site secret: random bytes that only this installation knows, kept in a
// file of their own beside the settings file. Forms that change something
// carry a token signed with it, so a page of another site, which cannot read
// this site's pages, cannot make a browser send such a form. The secret is
// made from the kernel's random bytes on first use, is readable by the
// program's own user only, and is never served, shown or written to a log.
#include <optional>
#include <string>

namespace vellumo {

constexpr std::string_view kSiteSecretFileName = "Vellumo-secret.key";
// The number of random bytes a new secret holds.
constexpr std::size_t kSiteSecretSize = 32;

// The secret in the file at the path, made first when there is none. Nothing
// when no secret can be had (the folder is not writable, the file is
// unreadable or too short): whatever needs it must then refuse.
std::optional<std::string> LoadSiteSecret(const std::string& secretPath);

}  // namespace vellumo
