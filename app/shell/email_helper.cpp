/*
 * Composes mails and passes them on by one of two routes: the desktop mail program when the
 * launcher offers it, otherwise a message file in a private outbox folder. A send first checks
 * that a route is open, then builds the mail and gives it to present, which stores it and picks
 * the route. The mail program reports back later through a callback that holds a weak pointer, so
 * the helper must be owned by a shared_ptr for the result to arrive. Outcomes are shown in a
 * message box, or logged when there is no parent view.
 */
#include "app/shell/email_helper.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/core/files.h"
#include "platform/core/html_text.h"
#include "platform/core/log.h"
#include "platform/graphics/image_codec.h"
#include "platform/services/opener.h"

namespace lumavista {

namespace {

constexpr char kTellAFriendText[] =
    "Ombrix® Lumavista™ Show is seriously cool!  It's the world's first photo slideshow app to transform your "
    "screen into an art gallery. Watch your favorite pictures from Facebook® or your picture folders "
    "automatically morph into stunning paintings, right before your eyes. Then share any creation with your "
    "friends. It’s fast, simple and lots of fun!";

// "20261213-120500" of a moment, in local time.
std::string Stamp(std::time_t moment) {
  // The stamp is only exact to the second, so the callers add a number when a name is already
  // taken.
  std::tm local{};
  localtime_r(&moment, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

// Creates the folder (mode 0700) when missing; false when it cannot be made or is not a folder.
// The outbox as a real private folder (a link in its place is moved aside inside the data folder).
bool EnsurePrivateFolder(const std::filesystem::path& folder) {
  try {
    platform::CreateFolders(folder, 0700);
  } catch (const platform::FileError& e) {
    platform::LogLine(std::string("no outbox: ") + e.what());
    return false;
  }
  struct stat info {};
  // lstat does not follow links, so a link to a folder fails this test even though its target is a
  // folder.
  return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The feedback and support mails exist for their recipient: without one no draft is written.
bool AddressConfigured(std::string const& address, char const* key) {
  if (!address.empty()) return true;
  platform::LogLine(std::string("no mail composed: ") + key + " is not set");
  return false;
}

}  // namespace

EmailHelper::EmailHelper(std::shared_ptr<platform::ProcessLauncher> launcher, std::filesystem::path outbox,
                         platform::Configuration const& configuration)
    : launcher_(std::move(launcher)),
      outbox_(std::move(outbox)),
      feedback_address_(configuration.feedback_address),
      support_address_(configuration.support_address),
      product_page_(configuration.product_page) {}

// --- Can the mail go anywhere? ---

bool EmailHelper::outboxWritable() {
  // Adding an entry to a folder needs both write and search permission. Asking has a side effect:
  // the outbox is created if it was missing.
  return EnsurePrivateFolder(outbox_) && ::access(outbox_.c_str(), W_OK | X_OK) == 0;
}

bool EmailHelper::canSendMail() {
  // With a mail program available the outbox is neither checked nor created here. True therefore
  // promises a route, not success: a picture for the mail program still needs an outbox folder,
  // and handOff reports a failure there.
  return (launcher_ != nullptr && launcher_->IsAvailable(kMailProgram)) || outboxWritable();
}

// --- The mails ---

void EmailHelper::SendPictureFromEmail(platform::Image const& image) {
  if (!canSendMail()) {
    showNotEnabled(false);
    return;
  }
  ComposedMail mail;
  mail.message.subject = kPictureSubject;
  try {
    mail.message.attachments.push_back(
        platform::MailAttachment{kPictureFileName, kPictureType, platform::EncodeJpeg(image, kPictureQuality)});
  } catch (std::exception const& e) {
    platform::LogLine(std::string("could not encode the painting for the mail: ") + e.what());
    // Encoding fails before present is reached, so the previously stored mail stays in place.
    mailComposeControllerDidFinish(MailComposeResult::kFailed);
    return;
  }
  present(std::move(mail));
}

void EmailHelper::SendEmail(std::string const& recipient, std::string const& title, std::string const& subject,
                            std::string const& message) {
  if (!canSendMail()) {
    showNotEnabled(true);
    return;
  }
  ComposedMail mail;
  mail.title = title;
  // An empty recipient leaves the list empty instead of adding a blank address;
  // TellAFriendAboutApp relies on this to let the user choose.
  if (!recipient.empty()) mail.message.to.push_back(recipient);
  mail.message.subject = subject;
  mail.message.html_body = message;
  present(std::move(mail));
}

std::string EmailHelper::TellAFriendBody() const {
  std::string body = kTellAFriendText;
  // The link is added only when a page is configured and LinkRefusal has no objection, which it
  // shows by an empty text. The page is escaped because it is placed both in an attribute and in
  // the visible text.
  if (!product_page_.empty() && platform::LinkRefusal(product_page_).empty()) {
    const std::string page = platform::EscapeMarkup(product_page_);
    body += "<br><br>Find out more about Lumavista Show at <a href=\"" + page + "\">" + page + "</a>.";
  }
  return body;
}

void EmailHelper::TellAFriendAboutApp() { SendEmail("", kTellAFriendTitle, kTellAFriendSubject, TellAFriendBody()); }

void EmailHelper::SendFeedbackEmail() {
  if (AddressConfigured(feedback_address_, "mail.feedback_address"))
    SendEmail(feedback_address_, kFeedbackTitle, kFeedbackSubject, kFeedbackBody);
}

void EmailHelper::SendSupportEmail() {
  if (AddressConfigured(support_address_, "mail.support_address")) SendEmail(support_address_, kSupportTitle, "", "");
}

// --- Handing the mail on ---

void EmailHelper::present(ComposedMail mail) {
  picker_ = std::move(mail);
  // Refers to the stored copy, because `mail` has been moved from. picker_ must not be replaced
  // while either route is still using this reference.
  platform::MailMessage const& message = picker_->message;
  if (launcher_ != nullptr && launcher_->IsAvailable(kMailProgram)) {
    handOff(message);
  } else {
    saveMessage(message);
  }
}

void EmailHelper::handOff(platform::MailMessage const& message) {
  platform::MailDraft draft;
  draft.to = message.to;
  draft.subject = message.subject;
  // The draft carries plain text and file paths, so the HTML body is flattened here and the
  // attachments are written to disk below.
  draft.body = platform::HtmlToPlainText(message.html_body);
  try {
    if (!message.attachments.empty()) {
      // A fresh folder for each mail lets every attachment keep its own file name without
      // overwriting that of an earlier mail.
      const std::filesystem::path folder = newOutboxFolder();
      for (platform::MailAttachment const& attachment : message.attachments) {
        // Checked before the name becomes part of a path, since joining a name such as "../x"
        // would lead out of the folder.
        if (!platform::IsAttachmentFileName(attachment.file_name)) {
          throw platform::MailError("\"" + attachment.file_name + "\" cannot name an attachment");
        }
        const std::filesystem::path file = folder / attachment.file_name;
        platform::WriteFileAtomically(file, std::span<const uint8_t>(attachment.data), 0600);
        draft.attachments.push_back(file.string());
      }
    }
  } catch (std::exception const& e) {
    platform::LogLine(std::string("mail not handed on: ") + e.what());
    mailComposeControllerDidFinish(MailComposeResult::kFailed);
    return;
  }
  std::string refusal;
  const std::vector<std::string> arguments = platform::DesktopOpener::MailArguments(draft, refusal);
  // A refusal text means the arguments must not be used, so nothing is launched.
  if (!refusal.empty()) {
    platform::LogLine("mail not handed on: " + refusal);
    mailComposeControllerDidFinish(MailComposeResult::kFailed);
    return;
  }
  // The callback does not keep the helper alive. If the helper is gone when the program ends, the
  // result is dropped.
  std::weak_ptr<EmailHelper> weak = weak_from_this();
  const bool started = launcher_->Launch(kMailProgram, arguments, [weak](int status) {
    const std::shared_ptr<EmailHelper> self = weak.lock();
    if (self == nullptr) return;
    if (status != 0) platform::LogLine(std::string(kMailProgram) + " ended with status " + std::to_string(status));
    // Status 0 shows only that the program ended normally, not that the mail was sent, so it
    // counts as saved and brings up no box.
    self->mailComposeControllerDidFinish(status == 0 ? MailComposeResult::kSaved : MailComposeResult::kFailed);
  });
  if (!started) mailComposeControllerDidFinish(MailComposeResult::kFailed);
}

void EmailHelper::saveMessage(platform::MailMessage const& message) {
  std::filesystem::path path;
  try {
    // Composed before a path is picked, so a message that cannot be composed leaves no file
    // behind.
    const std::string text = platform::ComposeMimeMessage(message, now());
    path = newMessagePath();
    platform::WriteFileAtomically(path, text, 0600);
  } catch (std::exception const& e) {
    platform::LogLine(std::string("mail not saved: ") + e.what());
    mailComposeControllerDidFinish(MailComposeResult::kFailed);
    return;
  }
  showBox(kSavedTitle, "Saved as " + path.string() + ". Open it with your mail program to send it.", kSavedBoxSeconds);
}

std::filesystem::path EmailHelper::newOutboxFolder() {
  if (!EnsurePrivateFolder(outbox_)) throw platform::FileError(outbox_.string() + ": cannot create the outbox");
  const std::string stamp = Stamp(now());
  for (int n = 1; n < 1000; ++n) {
    const std::filesystem::path folder = outbox_ / (n == 1 ? stamp : stamp + "-" + std::to_string(n));
    // mkdir both tests and claims the name, so two callers cannot receive the same folder. A taken
    // name moves on to the next: "20261213-120500", then "20261213-120500-2", up to "-999". Any
    // other error ends the search at once.
    if (::mkdir(folder.c_str(), 0700) == 0) return folder;
    if (errno != EEXIST) {
      throw platform::FileError(folder.string() + ": cannot create: " + std::strerror(errno));
    }
  }
  throw platform::FileError(outbox_.string() + ": too many mails made this second");
}

std::filesystem::path EmailHelper::newMessagePath() {
  if (!EnsurePrivateFolder(outbox_)) throw platform::FileError(outbox_.string() + ": cannot create the outbox");
  const std::string stamp = Stamp(now());
  for (int n = 1; n < 1000; ++n) {
    const std::filesystem::path file = outbox_ / ((n == 1 ? stamp : stamp + "-" + std::to_string(n)) + ".eml");
    std::error_code error;
    // Looks at the entry itself and not at a link's target, so a dangling link also counts as
    // taken. Nothing is created here; the file appears when saveMessage writes it.
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, error))) return file;
  }
  throw platform::FileError(outbox_.string() + ": too many mails saved this second");
}

// --- Outcomes ---

void EmailHelper::mailComposeControllerDidFinish(MailComposeResult result) {
  switch (result) {
    case MailComposeResult::kSent:
      showBox(kSentTitle, kSentDetails, kBoxSeconds);
      break;
    case MailComposeResult::kFailed:
      showBox(kFailedTitle, kFailedDetails, kBoxSeconds);
      break;
    case MailComposeResult::kCancelled:
    // Saved needs no box here: saveMessage shows its own, because that one has to name the file.
    case MailComposeResult::kSaved:
      break;
  }
}

void EmailHelper::showNotEnabled(bool two_stops) {
  // The text mails pass true and get one more full stop than the picture mail.
  showBox(kNotEnabledTitle, two_stops ? std::string(kNotEnabledDetails) + "." : kNotEnabledDetails, kBoxSeconds);
}

void EmailHelper::showBox(std::string const& title, std::string const& details, int32_t seconds) {
  // Each message gets a new box object, so a later change of orientation reaches only the latest
  // one.
  messagedialog_ = std::make_shared<MessageBoxHelper>();
  if (parentView == nullptr) {
    platform::LogLine("mail: " + title + ": " + details);
    return;
  }
  messagedialog_->ErrorMessageDilog(title, details, seconds, *parentView);
}

void EmailHelper::ChangeOrientation() {
  // There is no box before the first message, and without a parent view the message was only
  // logged.
  if (messagedialog_ != nullptr && parentView != nullptr) messagedialog_->ChangeOrientation(*parentView);
}

}  // namespace lumavista
