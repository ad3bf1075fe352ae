/*
 * Checks links and mails, then passes the accepted ones to external programs as plain argument
 * lists. OpenLink and ComposeMail validate first, through LinkRefusal and MailArguments, and log a
 * refusal and return false; otherwise they go on to Spawn. Spawn records the process id in
 * children_, which CollectFinished trims without blocking and WaitForChildren empties by blocking.
 * A true result therefore means only that the program started.
 */
#include "platform/services/opener.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "platform/core/log.h"
#include "platform/services/process_launcher.h"

namespace platform {
namespace {

bool HasBlankOrControl(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and count as
    // controls, so UTF-8 text would be refused.
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F;
  });
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

bool IsMailAddress(const std::string& address) {
  const size_t at = address.find('@');
  return !address.empty() && address.front() != '-' && at != std::string::npos && at > 0 && at + 1 < address.size() &&
         address.find('@', at + 1) == std::string::npos && !HasBlankOrControl(address) &&
         address.find_first_of("<>,;:\"'\\") == std::string::npos;
}

std::string LinkRefusal(const std::string& url) {
  const size_t colon = url.find(':');
  const std::string scheme = colon == std::string::npos ? std::string() : Lower(url.substr(0, colon));
  if (scheme != "http" && scheme != "https" && scheme != "mailto")
    return "only http, https and mailto links are opened";
  if (HasBlankOrControl(url)) return "a link must not hold blanks or control characters";
  // The scheme test has already ruled out a missing colon. "http:host" has its colon at 4, and the
  // three characters there, ":ho", are not "://".
  if (scheme != "mailto" && url.compare(colon, 3, "://") != 0) return "not a web address";
  return {};
}

DesktopOpener::DesktopOpener(Programs programs) : programs_(std::move(programs)) {}

DesktopOpener::~DesktopOpener() { CollectFinished(); }

bool DesktopOpener::OpenLink(const std::string& url) {
  if (const std::string refusal = LinkRefusal(url); !refusal.empty()) {
    LogLine("link not opened: " + refusal);
    return false;
  }
  return Spawn(programs_.open, {url});
}

std::vector<std::string> DesktopOpener::MailArguments(const MailDraft& mail, std::string& refusal) {
  refusal.clear();
  // This argument is present even for an empty draft, so callers tell a refusal by the refusal
  // text, as ComposeMail does.
  std::vector<std::string> arguments = {"--utf8"};
  if (!mail.subject.empty()) arguments.insert(arguments.end(), {"--subject", mail.subject});
  if (!mail.body.empty()) arguments.insert(arguments.end(), {"--body", mail.body});
  for (const std::string& path : mail.attachments) {
    struct stat info {};
    // stat follows links, so a link to a regular file is accepted. The leading "/" also keeps a
    // path from looking like an option.
    if (path.empty() || path.front() != '/' || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      refusal = "an attachment is not a file";
      return {};
    }
    arguments.insert(arguments.end(), {"--attach", path});
  }
  for (const std::string& address : mail.to) {
    if (!IsMailAddress(address)) {
      refusal = "\"" + address + "\" is not a mail address";
      return {};
    }
    arguments.push_back(address);
  }
  return arguments;
}

bool DesktopOpener::ComposeMail(const MailDraft& mail) {
  std::string refusal;
  const std::vector<std::string> arguments = MailArguments(mail, refusal);
  if (!refusal.empty()) {
    LogLine("mail not handed on: " + refusal);
    return false;
  }
  return Spawn(programs_.email, arguments);
}

bool DesktopOpener::Spawn(const std::string& program, const std::vector<std::string>& arguments) {
  // Reaping here keeps ended programs from piling up as zombies while the opener lives.
  CollectFinished();
  std::string error;
  const pid_t pid = SpawnWithoutShell(program, arguments, error);
  if (pid < 0) {
    LogLine("cannot start " + program + ": " + error);
    return false;
  }
  children_.push_back(pid);
  return true;
}

void DesktopOpener::CollectFinished() {
  std::erase_if(children_, [](pid_t pid) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    // waitpid answers 0 while the program still runs, which keeps its id; ECHILD means there is
    // nothing left to wait for, so the id is dropped too.
    return done == pid || (done < 0 && errno == ECHILD);
  });
}

int DesktopOpener::WaitForChildren() {
  int succeeded = 0;
  for (const pid_t pid : children_) {
    int status = 0;
    pid_t done;
    do done = ::waitpid(pid, &status, 0);
    while (done < 0 && errno == EINTR);
    if (done == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) ++succeeded;
  }
  // The system may reuse reaped ids, so none may be waited on again.
  children_.clear();
  return succeeded;
}

}  // namespace platform
