// The application's mails: the current painting as a JPEG attachment, a tell-a-friend mail, a feedback
// mail to the maker and a support mail.
//
// The application sends no mail itself; it prepares the message for the user's mail program:
//  - when xdg-email is on the PATH, the mail is handed to it (through the injected launcher, with an
//    argument array, never a shell): the subject, the body as plain text (links shown as their address),
//    the recipient, and the attachment, written first into a new folder of the outbox. The hand-off does
//    not learn whether the mail was sent, so it shows nothing when the program ends well; a program that
//    cannot be started or ends with a non-zero status shows the failure box.
//  - otherwise the whole message (HTML body, attachments) is saved as a MIME file "<date>-<time>.eml" in
//    the outbox, and a box names the file.
// The outbox is the data folder's "Outbox", beside Documents, so a data-version change never wipes it.
// The device "can send mail" when xdg-email is on the PATH or the outbox can be created and written;
// otherwise every operation shows the "Email Not Enabeled" box and does nothing else.
//
// Boxes appear on parentView through a MessageBoxHelper (message_box_helper.h), for 3 seconds. Main
// thread only; the program's end is heard on the main loop.
#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/message_box_helper.h"
#include "platform/graphics/image.h"
#include "platform/services/configuration.h"
#include "platform/services/mail_message.h"
#include "platform/services/process_launcher.h"
#include "platform/ui/view.h"

namespace lumavista {

// How a prepared mail ended, as a mail composer reports it.
enum class MailComposeResult {
  kCancelled,  // the user let it go
  kSaved,      // kept to be sent later, or handed to the mail program (which sends it or not)
  kSent,
  kFailed,
};

// A mail as composed: what the composer of the last mail held.
struct ComposedMail {
  std::string title;  // what the composer's window would be called
  platform::MailMessage message;
};

class EmailHelper : public std::enable_shared_from_this<EmailHelper> {
 public:
  static constexpr char const* kMailProgram = "xdg-email";
  static constexpr int32_t kBoxSeconds = 3;
  // A saved message's box stays longer: it names a file the user wants to find.
  static constexpr int32_t kSavedBoxSeconds = 8;

  static constexpr char const* kNotEnabledTitle = "Email Not Enabeled";
  static constexpr char const* kNotEnabledDetails =
      "Please check that a mail program is set up (xdg-email) or that the application's data folder can be "
      "written.";
  static constexpr char const* kSentTitle = "E-Mail sent";
  static constexpr char const* kSentDetails = "E-Mail sent successfully";
  static constexpr char const* kFailedTitle = "Message_Faild";
  static constexpr char const* kFailedDetails = "Make sure your email services are enabled.";
  static constexpr char const* kSavedTitle = "E-Mail saved";

  static constexpr char const* kPictureSubject = "Have a look at this!";
  static constexpr char const* kPictureFileName = "MyPhoto.jpg";
  static constexpr char const* kPictureType = "image/jpeg";
  static constexpr int kPictureQuality = 100;  // JPEG quality 1.0

  static constexpr char const* kTellAFriendTitle = "Tell a Friend";
  static constexpr char const* kTellAFriendSubject = "Have a look at this cool new app!";
  static constexpr char const* kFeedbackTitle = "Feedback Email";
  static constexpr char const* kFeedbackSubject = "Feedback for Ombrix Lumavista Show";
  static constexpr char const* kFeedbackBody =
      "We want to hear from you! Please send us your ideas on how to make Ombrix® Lumavista™ Show an even "
      "better app! Thank you!";
  static constexpr char const* kSupportTitle = "Support Email";

  // The addresses come from the installation's configuration (mail.feedback_address,
  // mail.support_address, product.web_page); any may be empty. Made with std::make_shared.
  EmailHelper(std::shared_ptr<platform::ProcessLauncher> launcher, std::filesystem::path outbox,
              platform::Configuration const& configuration);

  // Where message boxes appear (held).
  std::shared_ptr<platform::ui::View> parentView;
  // The helper of the last message box.
  std::shared_ptr<MessageBoxHelper> const& messagedialog() const { return messagedialog_; }
  // The mail composed last (nothing before the first).
  std::optional<ComposedMail> const& picker() const { return picker_; }

  // The painting as "MyPhoto.jpg" (JPEG, best quality), subject "Have a look at this!", no recipient, an
  // empty body.
  void SendPictureFromEmail(platform::Image const& image);
  void TellAFriendAboutApp();
  // To the configured address; without one, nothing but a log line.
  void SendFeedbackEmail();
  void SendSupportEmail();
  // The common composer of the text mails: `recipient` is the only recipient when not empty; `message`
  // is the HTML body.
  void SendEmail(std::string const& recipient, std::string const& title, std::string const& subject,
                 std::string const& message);
  // Places the current message box again on parentView.
  void ChangeOrientation();
  // The mail's outcome: kSent shows "E-Mail sent", kFailed "Message_Faild"; the others show nothing.
  void mailComposeControllerDidFinish(MailComposeResult result);

  // Whether xdg-email is on the PATH or the outbox can be created and written.
  bool canSendMail();
  // The tell-a-friend body: the promotional text, and the product's web page when one is configured.
  std::string TellAFriendBody() const;

  // The clock of the file names and the Date header (tests set a fixed one).
  std::function<std::time_t()> now = [] { return std::time(nullptr); };

 private:
  // Hands the composed mail on (or saves it); shows the boxes its outcome asks for.
  void present(ComposedMail mail);
  void handOff(platform::MailMessage const& message);
  void saveMessage(platform::MailMessage const& message);
  // A new folder of the outbox, or a new file name in it, from the date and time (made unique).
  std::filesystem::path newOutboxFolder();
  std::filesystem::path newMessagePath();
  bool outboxWritable();
  void showBox(std::string const& title, std::string const& details, int32_t seconds);
  void showNotEnabled(bool two_stops);

  std::shared_ptr<platform::ProcessLauncher> launcher_;
  std::filesystem::path outbox_;
  std::string feedback_address_;
  std::string support_address_;
  std::string product_page_;
  std::shared_ptr<MessageBoxHelper> messagedialog_;
  std::optional<ComposedMail> picker_;
};

}  // namespace lumavista
