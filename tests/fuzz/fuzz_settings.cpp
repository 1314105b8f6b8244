// The settings file. The first three lines of the input name a section, a key
// and a value (a missing line stands for "Family", "Locked" and "True"); the
// rest is the bytes of a settings file, hand-edited perhaps. The file is read
// with the reader's own view of its lines, edited as the writer edits it, and
// read again: a value written reads back exactly, a key or section deleted
// reads as missing, and nothing else that could be read before reads any
// differently after.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "fuzz_input.h"
#include "settings/ini.h"
#include "settings/ini_edit.h"
#include "settings/ini_lines.h"
#include "text/text.h"

namespace {

using vellumo::fuzz::InputText;
using vellumo::fuzz::TakeLine;

// Enough keys to cover a real settings file; a file with more has them
// checked through other inputs.
constexpr std::size_t kMaxProbes = 64;

struct Probe {
  std::string section;
  std::string key;
  bool operator<(const Probe& other) const {
    return std::tie(section, key) < std::tie(other.section, other.key);
  }
};

struct Edit {
  std::string_view section;
  std::string_view key;
  std::string_view value;
};

// A settings file as GetIniString reads it.
struct IniText {
  explicit IniText(std::string text)
      : bytes(std::move(text)), lines(vellumo::SplitIniLines(bytes)) {}
  std::optional<std::string> Read(std::string_view section, std::string_view key) const {
    std::optional<std::size_t> header = vellumo::FindIniSection(bytes, lines, section);
    if (!header) return std::nullopt;
    std::optional<std::string_view> value = vellumo::FindIniValue(bytes, lines, *header, key);
    if (!value) return std::nullopt;
    return std::string(*value);
  }
  std::string bytes;
  std::vector<vellumo::IniLine> lines;
};

// Every section and key that the file's lines name, as a reader would ask
// for them.
void CollectProbes(const IniText& file, std::set<Probe>& probes) {
  std::optional<std::string_view> section;
  for (const vellumo::IniLine& line : file.lines) {
    if (probes.size() >= kMaxProbes) return;
    std::string_view text = vellumo::IniLineText(file.bytes, line);
    if (vellumo::EndsIniSection(text)) {
      section = vellumo::IniSectionName(text);
      continue;
    }
    std::string_view keyText = vellumo::TrimLeft(text, " ");
    std::size_t equals = keyText.find('=');
    if (section && equals != std::string_view::npos) {
      probes.insert(Probe{std::string(*section), std::string(keyText.substr(0, equals))});
    }
  }
}

bool IsEdited(const Probe& probe, const Edit& edit) {
  if (!vellumo::EqualsNoCase(probe.section, edit.section)) return false;
  return edit.key.empty() || vellumo::EqualsNoCase(probe.key, edit.key);
}

void CheckEdit(const IniText& before, const std::set<Probe>& probes, const Edit& edit) {
  if (!vellumo::IsWritableIniEntry(edit.section, edit.key, edit.value)) return;
  const IniText after(vellumo::EditIniText(before.bytes, edit.section, edit.key, edit.value));
  if (edit.key.empty()) {
    FUZZ_CHECK(!vellumo::FindIniSection(after.bytes, after.lines, edit.section));
  } else if (edit.value.empty()) {
    FUZZ_CHECK(!after.Read(edit.section, edit.key));
  } else if (vellumo::IsStorableIniValue(edit.value) &&
             edit.value.size() <= vellumo::IniValueRoom(edit.key)) {
    FUZZ_CHECK(after.Read(edit.section, edit.key) == std::string(edit.value));
  }
  for (const Probe& probe : probes) {
    if (IsEdited(probe, edit)) continue;
    FUZZ_CHECK(before.Read(probe.section, probe.key) == after.Read(probe.section, probe.key));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input = InputText(data, size);
  std::string_view section = "Family";
  std::string_view key = "Locked";
  std::string_view value = "True";
  std::string_view line;
  if (TakeLine(input, line)) section = line;
  if (TakeLine(input, line)) key = line;
  if (TakeLine(input, line)) value = line;

  const IniText before{std::string(input)};
  std::set<Probe> probes;
  CollectProbes(before, probes);
  std::vector<Edit> edits = {
      {section, key, value},
      {section, key, ""},
      {section, "", ""},
      {"Config", "Locked", "True"},
      {"Family", "RecordCount", "12"},
  };
  // A new value for some of the keys the file already holds.
  std::size_t existing = 0;
  for (const Probe& probe : probes) {
    if (existing++ == 4) break;
    edits.push_back({probe.section, probe.key, "v"});
  }
  // The keys the edits name are probed too: no edit may change another's.
  std::set<Probe> allProbes = probes;
  for (const Edit& edit : edits) {
    if (!edit.key.empty()) {
      allProbes.insert(Probe{std::string(edit.section), std::string(edit.key)});
    }
  }
  for (const Edit& edit : edits) CheckEdit(before, allProbes, edit);
  return 0;
}
