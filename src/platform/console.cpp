#include "platform/console.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "text/format.h"
#include "text/output.h"

namespace vellumo {
namespace {

constexpr int kKeyPollMilliseconds = 50;

// Console colour bits run blue, green, red; ANSI numbers run red, green, blue.
int AnsiColourIndex(int consoleColour) {
  return ((consoleColour & 1) << 2) | (consoleColour & 2) | ((consoleColour & 4) >> 2);
}

// Puts the terminal into single-key mode without echo for as long as it
// lives, and gives the administrator's settings back afterwards.
class SingleKeyMode {
 public:
  SingleKeyMode() : active_(tcgetattr(STDIN_FILENO, &saved_) == 0) {
    if (!active_) return;
    termios raw = saved_;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    active_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  }
  ~SingleKeyMode() {
    if (active_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  }
  SingleKeyMode(const SingleKeyMode&) = delete;
  SingleKeyMode& operator=(const SingleKeyMode&) = delete;
  bool active() const { return active_; }

 private:
  termios saved_{};
  bool active_;
};

// Polls the keyboard until a key arrives or the terminal goes away, then
// consumes what the key sent (a function key sends several bytes).
void AwaitKey() {
  pollfd keyboard{STDIN_FILENO, POLLIN, 0};
  for (;;) {
    int ready = poll(&keyboard, 1, kKeyPollMilliseconds);
    if (ready < 0 && errno != EINTR) return;
    if (ready <= 0) continue;
    if ((keyboard.revents & POLLIN) == 0) return;  // hung up or closed
    char key[16];
    (void)read(STDIN_FILENO, key, sizeof key);
    return;
  }
}

}  // namespace

bool IsOutputTerminal() { return isatty(STDOUT_FILENO) == 1; }
bool IsInputTerminal() { return isatty(STDIN_FILENO) == 1; }

std::string ConsoleColourSequence(int attribute) {
  if (attribute == kColourGreyOnBlack) return "\x1b[0m";
  int text = attribute & 0x0F;
  int background = (attribute >> 4) & 0x0F;
  int textCode = ((text & 8) ? 90 : 30) + AnsiColourIndex(text);
  int backgroundCode =
      background == 0 ? 49 : ((background & 8) ? 100 : 40) + AnsiColourIndex(background);
  return Format("\x1b[0;%i;%im", textCode, backgroundCode);
}

void SetConsoleColour(Output& out, int attribute) {
  if (IsOutputTerminal()) out.Emit(ConsoleColourSequence(attribute));
}

void PromptForKey(Output& out, std::string_view prompt) {
  bool wait = IsInputTerminal();
  if (wait) tcflush(STDIN_FILENO, TCIFLUSH);
  out.Emit(prompt);
  out.Flush();
  if (wait) {
    SingleKeyMode mode;
    if (mode.active()) AwaitKey();
  }
  out.Emit("\n");
}

}  // namespace vellumo
