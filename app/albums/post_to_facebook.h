// Posting a painting to Facebook, and the share panel the slideshow screen shows for it.
//
// Every photo goes into the application's own album, "Ombrix Lumavista Show Photos". The poster uploads
// into the album whose id the album query stored; without one it first creates the album (tag 8), stores
// its id for the rest of the run, and then uploads (tag 9) the painting as a JPEG with the caption: the
// user's text (a single blank when none), a line break, and "Ombrix Lumavista Show app available at "
// with the product's web page. A creation that went out and got no answer may have made the album all
// the same, or may still make it: before creating it again, the poster looks for it by name with the album
// query (tag 10). Not found, it looks again every sixth of a call's time limit until a whole limit has
// passed since the creation got no answer (the server may carry it out late); still not found then, the post
// ends with OwnAlbumNotFound and the album is made again only on the user's word (makeAlbumIfMissing).
// While a creation is under way, a later post of the same login waits for its outcome (FacebookServices::
// ownAlbumCreation) and then goes on as a new post would: into the album made, or looking for it by name
// when the creation got no answer; it never sends a second creation beside the first. An album made after
// its login ended is not kept when another user has logged in meanwhile.
//
// Creating the album and uploading make something on the server, so neither is ever sent again by the
// poster itself, and neither can be taken back once its request has gone out. Giving a post up (Cancel,
// leaving the slideshow, logging out) aborts the call if it can still be stopped: then nothing was made.
// Otherwise the call runs to its end and the user is told what came of an upload over whatever screen is
// up: "Photo posted", or "Photo may have been posted" with No Thanks / Post Again, or "Photo not posted"
// when the server refused it; an upload given up after its whole request went out is also said at the
// give-up ("Photo already sent"). Until its outcome comes, a new post of the same painting under the same
// login waits for it (FacebookServices::uploadsGivenUp) and ends with it: posted (when it has the same
// caption; with another one the user hears that the photo was posted with its first caption, and a copy with
// the new caption goes only on their word), or failed with "Photo may have been posted" when no answer came;
// only when the server stored nothing does it send its own upload. What is told of a given-up upload later
// names it as "an earlier photo" (with its caption), since another painting's panel may be up by then.
// An album made after the give-up is kept for the next post. When the program ends with a post under way (EndFacebookCalls),
// the log says what came of it as the panel would: "Photo may have been posted" when the upload had gone
// out, and "Photo not posted" when it had not (or when the album's creation was still unanswered, which
// may have made the album).
//
// The share panel shows the painting and a caption field; Post disables its controls and shows progress
// while the poster runs ("Waiting for earlier posts…" while the post waits for an earlier one: an upload of
// the same painting, the album's creation, or a lane of the calls that make something). Its caption field and
// buttons are kept clear of notices while it is open. Success hides the panel, empties the caption and tells
// the slideshow screen; Cancel hides it, gives the post under way up (see above) and tells the screen the share was given up;
// so does the panel's end (the slideshow left). A failure hides the panel behind an alert whose "No Thanks" does
// what Cancel does: "Error posting photo", which asks to check the connection when none could be made and
// otherwise says what happened, and whose "OK" brings the panel back for another try; or, when the upload
// went out and no answer came (a timeout, a connection closed, a gateway's failure), "Photo may have been
// posted", which says so and sends the photo again only on "Post Again". An upload answered with anything
// but a photo object (one with its "pid") stored nothing and fails as any other. Where the panel sits is the slideshow screen's affair: centredOrigin() gives the place
// for a window size.
//
// Main thread only; replies arrive on the main run loop.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/albums/facebook_request.h"
#include "app/albums/facebook_services.h"
#include "platform/graphics/image.h"
#include "platform/runloop/timer.h"
#include "platform/widgets/activity_indicator.h"
#include "platform/widgets/alert.h"
#include "platform/widgets/button.h"
#include "platform/widgets/image_view.h"
#include "platform/widgets/label.h"
#include "platform/widgets/text_field.h"

namespace lumavista {

class PostToFacebookDelegate {
 public:
  virtual ~PostToFacebookDelegate() = default;
  virtual void ImageHasPostSuccessfully() {}
  virtual void ErrorImagePost() {}
  // The post failed with `error`; `mayHaveArrived`: the upload went out and no answer came, so the photo
  // may be stored all the same.
  virtual void PostFailed(const platform::FacebookError& /*error*/, bool /*mayHaveArrived*/) { ErrorImagePost(); }
  // The server refused the session: the login has been dropped.
  virtual void LoginExpired() { ErrorImagePost(); }
  // The login the post was made under ended (a log-out) before anything was made: the post is given up.
  virtual void PostEndedWithLogin() { ErrorImagePost(); }
  // The album's creation got no answer and the album has not appeared since: nothing was posted, and the
  // album is made again only on the user's word (PostToFacebook::makeAlbumIfMissing).
  virtual void OwnAlbumNotFound() { ErrorImagePost(); }
  // The same painting, sent before by a post given up, was stored with `earlierCaption` (the user's text, a
  // single blank for none), not this post's caption: nothing more was sent, and a copy with the new caption
  // goes only on the user's word.
  virtual void PostedWithEarlierCaption(const std::string& /*earlierCaption*/) { ErrorImagePost(); }
};

class PostToFacebook;

// A creation of the application's own album under way, and the posts that wait for its outcome.
struct OwnAlbumCreation {
  std::optional<std::string> login;  // the session key it was sent under
  std::weak_ptr<platform::FacebookRequest> request;
  std::vector<std::shared_ptr<PostToFacebook>> waiting;
};

class PostToFacebook : public platform::FacebookRequestDelegate,
                       public FacebookHelperDelegate,
                       public std::enable_shared_from_this<PostToFacebook> {
 public:
  static constexpr std::string_view kCaptionLine = "Ombrix Lumavista Show app available at ";
  static constexpr int kJpegQuality = 90;

  // `services` null: FacebookServices::shared(). Must be owned by a shared_ptr; its requests hold it.
  explicit PostToFacebook(std::shared_ptr<FacebookServices> services = nullptr);

  platform::Image imagep;
  std::optional<std::string> caption;
  std::shared_ptr<PostToFacebookDelegate> delegate;
  // The user was told the album may still appear and chose to post: a look-up that finds no album makes it.
  bool makeAlbumIfMissing = false;

  // Posts `image` with `caption`; the outcome reaches the delegate.
  void Post(platform::Image image);
  void UploadimageOnFacebook(const std::string& album_id);
  // Gives the post up: no further request is sent and the delegate hears nothing more. The call under way
  // is aborted when it can still be stopped; otherwise its outcome is told to the user (see above).
  void cancel();
  // The program ends while the post waits to look for the album again: the log says it was not posted.
  void endedWithProgramWhileLooking();
  // The post's upload has gone out whole: giving the post up can no longer take it back.
  bool uploadSent() const;
  // The post waits for an earlier one: the outcome of an upload of the same painting, the album's creation,
  // or a lane for its own call (every lane busy with calls sent before).
  bool waitsForEarlierPost() const;

  // The caption the user's text `text` stands for: a single blank when there is none.
  static std::string UserCaption(const std::optional<std::string>& text);

  // Both images have the same size and pixels.
  static bool samePainting(const platform::Image& a, const platform::Image& b);

  // Whether an upload that failed so may have stored the photo all the same: it went out and no answer
  // came (a timeout, a connection closed before the reply, a gateway's 502 or 504).
  static bool uploadMayHaveArrived(const platform::FacebookError& error);

  // The caption sent for the user's text `text` and the product page `page`.
  static std::string CaptionFor(std::string_view text, std::string_view page);

  void requestDidLoad(platform::FacebookRequest& request, const nlohmann::json& result) override;
  void requestDidFailWithError(platform::FacebookRequest& request, const platform::FacebookError& error) override;
  void requestWasDropped(platform::FacebookRequest& request) override;

 private:
  std::shared_ptr<TaggedFacebookRequest> makeRequest(int tag, std::string method);
  // The album step: into the stored album, or waiting for its creation under way, or looking for it, or
  // making it.
  void toAlbum();
  void createAlbum();
  void findAlbum();
  // The album was not found while its creation may still be carried out: looks again after a pause.
  void lookAgainLater();
  // True (and the post waits) when an upload of the same painting was given up after it went out and its
  // outcome has not come.
  bool waitForEarlierUpload();
  // The outcome of this post's upload given up has come (`posted`, or failed with `error`): the posts of the
  // same painting waiting for it end with it or go on. False when none of them took the outcome over, so
  // that this post tells it itself.
  bool handOutcome(const platform::FacebookRequest& request, bool posted, const platform::FacebookError& error);
  // The posts waiting for this post's upload, taken; this post's upload is no longer awaited.
  std::vector<std::shared_ptr<PostToFacebook>> takeWaiting();
  // The creation `request` has ended: the posts waiting for it go on (or end with its login or the program).
  void creationEnded(const platform::FacebookRequest& request, bool program_ended);
  // Said in the log for a call of this post ended by the program's end; `sent`: its request had gone out.
  void endedWithProgram(const platform::FacebookRequest& request, int tag, bool sent);
  // The post is given up as `request`'s login ended (the delegate hears it, once).
  void endedWithLogin(const platform::FacebookRequest& request);
  void fail(int tag, const platform::FacebookError& error);
  void send(std::shared_ptr<TaggedFacebookRequest> request);
  // The outcome of an upload the user gave up after its request had gone out.
  void tellLateOutcome(const platform::FacebookRequest& request, bool posted, const platform::FacebookError& error);

  std::shared_ptr<FacebookServices> services_;
  std::weak_ptr<TaggedFacebookRequest> under_way_;
  std::optional<std::string> login_;  // the session key the post was made under
  uint64_t album_uid_ = 0;  // the user whose album this post's creation makes
  bool cancelled_ = false;
  bool told_sent_ = false;  // the give-up said the photo had already been sent
  bool waiting_for_earlier_ = false;  // in the waiting list of an earlier upload or of the album's creation
  std::shared_ptr<platform::Timer> look_again_;
  std::vector<std::shared_ptr<PostToFacebook>> waiting_;  // posts of the same painting waiting for this upload
};

// What both share views are made of: the inner plate with the painting, the caption field and the Cancel
// and Post buttons, and the painting to post.
class SharePanelParts {
 public:
  virtual ~SharePanelParts() = default;

  platform::ui::ImageView& imageView() { return *image_view_; }
  platform::ui::Button& post() { return *post_; }
  platform::ui::Button& cancel() { return *cancel_; }
  platform::ui::TextField& userText() { return *user_text_; }
  platform::ui::View& intrnal() { return *inner_; }

  // The painting to post; shown in the image view.
  void setPainting(platform::Image painting);
  const platform::Image& painting() const { return painting_; }

  virtual void FacebookShare() = 0;
  virtual void CancelShare() = 0;

  // The post started last, while it runs.
  std::shared_ptr<PostToFacebook> postUnderWay() const { return poster_.lock(); }

 protected:
  // Makes the parts in `owner` (`size`): the picture in `picture`, the caption field `text_y` from the top
  // and the buttons at the right, `buttons_y` from the top; the buttons run FacebookShare and CancelShare.
  void makeParts(platform::ui::View& owner, platform::ui::Size size, platform::ui::Rect picture, float text_y,
                 float buttons_y);
  // Starts a poster of the caption and the painting that reports to `outcome`; `make_album`: the user chose
  // to have the album made again if it is still missing.
  void startPost(const std::shared_ptr<FacebookServices>& services, std::shared_ptr<PostToFacebookDelegate> outcome,
                 bool make_album = false);
  // Abandons the post started last, if it still runs: its outcome is heard by nobody.
  void cancelPost();

  std::weak_ptr<PostToFacebook> poster_;
  platform::Image painting_;
  std::shared_ptr<platform::ui::View> inner_;
  std::shared_ptr<platform::ui::ImageView> image_view_;
  std::shared_ptr<platform::ui::Button> post_;
  std::shared_ptr<platform::ui::Button> cancel_;
  std::shared_ptr<platform::ui::TextField> user_text_;
};

class FBShareViewDelegate {
 public:
  virtual ~FBShareViewDelegate() = default;
  virtual void FBImageHasPost() = 0;
  virtual void FBErrorImagePost() = 0;
  // The post found the login expired (and dropped it); the panel is hidden.
  virtual void FBLoginExpired() { FBErrorImagePost(); }
};

// The share panel. The view is the whole panel; `intrnal` is its inner plate.
class FBShareViewController : public platform::ui::View,
                              public SharePanelParts,
                              public PostToFacebookDelegate,
                              public platform::ui::AlertViewDelegate {
 public:
  static constexpr platform::ui::Size kSize{540.0f, 470.0f};
  // Where the painting shows on the inner plate, above the caption field and the buttons.
  static constexpr platform::ui::Rect kPictureArea{20.0f, 56.0f, 500.0f, 300.0f};
  static constexpr std::string_view kAlertTitle = "Error posting photo";
  static constexpr std::string_view kAlertMessage =
      "Error while posting photo. Please check your internet connection.\nTap OK to try again..\n";
  // A failure the server or the connection named ("%s": what happened).
  static constexpr std::string_view kFailedMessage = "The photo could not be posted (%s).\nTap OK to try again..\n";
  // The upload went out and no answer came.
  static constexpr std::string_view kMayHavePostedTitle = "Photo may have been posted";
  static constexpr std::string_view kMayHavePostedMessage =
      "Facebook did not answer, so this photo may already be in your album \"Ombrix Lumavista Show Photos\". "
      "Posting it again may add a second copy.\nTap Post Again to send it anyway.\n";
  static constexpr std::string_view kPostAgainButton = "Post Again";
  // An upload given up after it had gone out, and stored all the same ("%s": which photo, "an earlier photo"
  // and its caption)...
  static constexpr std::string_view kPostedTitle = "Photo posted";
  static constexpr std::string_view kPostedMessage =
      "%s had already reached Facebook when its post was given up: it is in your album "
      "\"Ombrix Lumavista Show Photos\".";
  // ... or sent again on "Post Again" and stored.
  static constexpr std::string_view kPostedAgainMessage =
      "%s, sent again, is in your album \"Ombrix Lumavista Show Photos\".";
  // An upload given up after it had gone out got no answer ("%s": which photo).
  static constexpr std::string_view kEarlierMayHavePostedMessage =
      "Facebook did not answer when %s was posted, so that photo may already be in your album \"Ombrix Lumavista "
      "Show Photos\". Posting it again may add a second copy.\nTap Post Again to send that photo anyway.\n";
  static constexpr std::string_view kProgressText = "Posting to Facebook\u2026";
  // How often the progress label looks again whether the post still waits.
  static constexpr std::chrono::milliseconds kProgressLookInterval{250};
  // The post waits for an earlier one before anything of it is sent.
  static constexpr std::string_view kWaitingText = "Waiting for earlier posts\u2026";
  // A post of the same painting as an earlier one given up after it went out, with another caption: the earlier
  // one was stored ("%s": how it was captioned) and nothing more was sent.
  static constexpr std::string_view kPostedWithFirstCaptionTitle = "Photo posted with its first caption";
  static constexpr std::string_view kPostedWithFirstCaptionMessage =
      "The photo sent before reached Facebook %s and is in your album \"Ombrix Lumavista Show Photos\"; the new "
      "caption was not sent.\nTap Post Again to post the photo once more with the new caption (a second copy).\n";
  // The post was given up after the whole photo had gone out.
  static constexpr std::string_view kAlreadySentTitle = "Photo already sent";
  static constexpr std::string_view kAlreadySentMessage = "The photo had already been sent, so it may still be posted.";
  // ... and Facebook then refused it (the first "%s": which photo; the second: what happened).
  static constexpr std::string_view kSentNotStoredMessage = "Facebook did not keep %s, sent before its post was given up (%s).";
  // Which photo a message about a given-up upload is about: "an earlier photo", with its caption when it has one.
  static std::string EarlierPhoto(const std::optional<std::string>& caption);
  // The album's creation got no answer and the album has not appeared since.
  static constexpr std::string_view kAlbumNotFoundTitle = "Album not found";
  static constexpr std::string_view kAlbumNotFoundMessage =
      "Facebook did not answer when asked to make your album \"Ombrix Lumavista Show Photos\", and the album "
      "has not appeared since. Making it again may give you two albums.\nTap Post Again to make it anyway.\n";
  // What the log says of a post the program's end cut short: the upload had gone out...
  static constexpr std::string_view kEndedMayHavePostedMessage =
      "The program ended before Facebook answered, so this photo may already be in your album "
      "\"Ombrix Lumavista Show Photos\".";
  // ... it had not ...
  static constexpr std::string_view kNotPostedTitle = "Photo not posted";
  static constexpr std::string_view kEndedNotSentMessage = "The program ended before the photo was sent.";
  // ... or the album's creation had gone out and was not answered.
  static constexpr std::string_view kEndedAlbumMayExistMessage =
      "The program ended before Facebook answered the creation of your album \"Ombrix Lumavista Show "
      "Photos\", which may have been made; the photo was not sent.";

  // `services` null: FacebookServices::shared().
  explicit FBShareViewController(std::shared_ptr<FacebookServices> services = nullptr);
  ~FBShareViewController() override;

  std::weak_ptr<FBShareViewDelegate> delegate;

  platform::ui::Label& progressLabel() { return *progress_label_; }
  platform::ui::ActivityIndicator& progressIndicator() { return *progress_indicator_; }
  // The alert of the last failure, while up.
  std::shared_ptr<platform::ui::AlertView> alert() const { return alert_.lock(); }

  // Where the panel's origin goes in a window of `window` size: centred (whole points, rounded up).
  static platform::ui::Point centredOrigin(platform::ui::Size window, platform::ui::Size panel = kSize);
  // Shows `painting` in `imageFrame`, a frame relative to the picture area's origin cut to the area: the
  // image view fits the painting into it, its aspect kept.
  void showPainting(platform::ui::Rect imageFrame, const platform::Image& painting);

  void FacebookShare() override;
  void CancelShare() override;
  // The slideshow screen is left: the post under way is given up as Cancel gives it up, and the panel
  // hides without telling the screen.
  void leave();
  void ImageHasPostSuccessfully() override;
  void ErrorImagePost() override;
  void PostFailed(const platform::FacebookError& error, bool mayHaveArrived) override;
  void LoginExpired() override;
  void PostEndedWithLogin() override;
  void OwnAlbumNotFound() override;
  void PostedWithEarlierCaption(const std::string& earlierCaption) override;
  void alertViewClickedButton(platform::ui::AlertView& alert, int index) override;

  void drawRect(cairo_t* cr, platform::ui::Rect dirty) override;

 private:
  void setControlsEnabled(bool enabled);
  void showProgress(bool shown);
  // The progress label says whether the post waits for an earlier one or is being sent.
  void updateProgressText();
  // Hides the panel with its controls back and tells the screen the share was given up.
  void closeGivenUp();
  // Hides the panel with its controls back and no progress shown.
  void hideIdle();
  // Hides the panel behind the alert `title` / `message` with "No Thanks" and `retry`.
  void showFailure(std::string title, std::string message, std::string retry);

  // Hands the poster's outcome to the panel while the panel lives.
  struct Outcome;

  std::shared_ptr<FacebookServices> services_;
  std::shared_ptr<Outcome> outcome_;
  std::shared_ptr<platform::ui::Label> progress_label_;
  std::shared_ptr<platform::ui::ActivityIndicator> progress_indicator_;
  std::weak_ptr<platform::ui::AlertView> alert_;
  std::shared_ptr<platform::Timer> progress_timer_;  // while progress shows: keeps its text up to date
  bool retry_posts_at_once_ = false;  // the alert up is "Photo may have been posted"
  bool retry_makes_album_ = false;    // the alert up is "Album not found"
  bool make_album_ = false;           // the next FacebookShare makes the album if it is missing
};

class FacebookshareDelegate {
 public:
  virtual ~FacebookshareDelegate() = default;
  virtual void ImageHasPost() = 0;
};

// A reduced share view without progress or retry: Post posts without touching a control; a success or
// Cancel hides the view and tells the delegate ImageHasPost. No screen shows it. It is not opaque and
// draws nothing itself.
class FacebookshareView : public platform::ui::View, public SharePanelParts, public PostToFacebookDelegate {
 public:
  explicit FacebookshareView(platform::ui::Rect frame, std::shared_ptr<FacebookServices> services = nullptr);
  ~FacebookshareView() override;

  std::weak_ptr<FacebookshareDelegate> delegate;

  void FacebookShare() override;
  void CancelShare() override;
  void ImageHasPostSuccessfully() override;

 private:
  struct Outcome;

  std::shared_ptr<FacebookServices> services_;
  std::shared_ptr<Outcome> outcome_;
};

}  // namespace lumavista
