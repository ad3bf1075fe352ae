// Handing links and mail to the desktop: the user's browser and mail program.
//
// DesktopOpener starts xdg-open and xdg-email directly with posix_spawn and an argument array: no shell
// ever sees a link, an address or a subject, so none of their characters can change what runs. Only
// http, https and mailto links are opened. The programs run on their own; the opener does not wait for
// them (it collects the finished ones as it goes, and WaitForChildren waits for the rest).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

// A mail for the user's mail program to show, ready to send.
struct MailDraft {
  std::vector<std::string> to;           // addresses ("name@example.org"); may be empty
  std::string subject;
  std::string body;
  std::vector<std::string> attachments;  // absolute paths of regular files
};

class Opener {
 public:
  virtual ~Opener() = default;
  // Opens an http, https or mailto link in the user's program for it. False, with a log line, when the
  // link is refused or the program could not be started.
  virtual bool OpenLink(const std::string& url) = 0;
  // Hands a mail to the user's mail program. False, with a log line, when the mail is refused (an
  // address that is not one, an attachment that is not a file) or the program could not be started.
  virtual bool ComposeMail(const MailDraft& mail) = 0;
};

// Why `url` may not be opened; empty when it may: its scheme must be http, https or mailto (any letter
// case), and it must hold no blank or control character.
std::string LinkRefusal(const std::string& url);

// A plain mail address: one "@" with text on both sides, no blanks or controls, none of <>,;:"'\, and
// not starting with "-" (so a program never reads it as an option).
bool IsMailAddress(const std::string& address);

class DesktopOpener : public Opener {
 public:
  struct Programs {
    std::string open = "xdg-open";    // found on the PATH unless it holds a "/"
    std::string email = "xdg-email";
  };

  DesktopOpener() : DesktopOpener(Programs{}) {}
  explicit DesktopOpener(Programs programs);
  ~DesktopOpener() override;

  bool OpenLink(const std::string& url) override;
  bool ComposeMail(const MailDraft& mail) override;

  // The argument vector ComposeMail hands to the mail program (without the program itself), or an empty
  // vector with `refusal` set when the mail is refused.
  static std::vector<std::string> MailArguments(const MailDraft& mail, std::string& refusal);

  // Waits for every program this opener started; returns how many exited with status 0.
  int WaitForChildren();

 private:
  bool Spawn(const std::string& program, const std::vector<std::string>& arguments);
  void CollectFinished();

  Programs programs_;
  std::vector<pid_t> children_;
};

}  // namespace platform
