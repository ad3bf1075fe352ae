/*
 * Posts a painting to the user's Facebook album and tells the user how it ended. PostToFacebook
 * finds, makes or waits for the album, uploads the JPEG into it, and handles replies, failures,
 * cancelling, the end of the login and the end of the program. Posts share state through
 * FacebookServices: the album id in the settings, the album creation under way, and the uploads
 * given up after they went out, on which a later post of the same painting waits. The two panels
 * start posts and hear of them through small Outcome objects, which a post may outlive them with.
 */
#include "app/albums/post_to_facebook.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>

#include "app/albums/facebook_helper.h"
#include "app/albums/facebook_session_helper.h"
#include "app/shell/cache.h"
#include "app/shell/message_box_helper.h"
#include "app/shell/reply_values.h"
#include "platform/core/log.h"
#include "platform/graphics/image_codec.h"
#include "platform/runloop/run_loop.h"
#include "platform/ui/drawing.h"
#include "platform/ui/window.h"

namespace lumavista {

using namespace platform::ui;

namespace {

// Returned by reference, so an album id written here by one post is what the next post finds in
// toAlbum.
AppConfig& ShareSettings() { return FacebookServices::settings(); }

// The program's last words about a post its end cut short: the panel's title and message on one log line.
void SayLastWords(std::string_view title, std::string_view message) {
  platform::LogLine(std::string(title) + ": " + std::string(message));
}

// `text` with its first letter upper-case (the texts here begin with an ASCII letter).
std::string Capitalised(std::string text) {
  if (!text.empty() && text.front() >= 'a' && text.front() <= 'z') text.front() = static_cast<char>(text.front() - 'a' + 'A');
  return text;
}

// How a photo stored with the user's text `caption` was captioned, for a message.
std::string CaptionedAs(const std::string& caption) {
  // A single blank is what UserCaption makes of a missing text, so it counts as no caption here.
  return caption == " " || caption.empty() ? std::string("without a caption") : "with its first caption, \"" + caption + "\",";
}

}  // namespace

// --- PostToFacebook ---

PostToFacebook::PostToFacebook(std::shared_ptr<FacebookServices> services)
    : services_(services ? std::move(services) : FacebookServices::shared()) {
  // With no services installed an empty set stands in. It has no client, so a post fails in send()
  // with a no-connection error and the code here need not test services_ for null.
  if (!services_) services_ = std::make_shared<FacebookServices>();
}

std::string PostToFacebook::CaptionFor(std::string_view text, std::string_view page) {
  return std::string(text) + "\n" + std::string(kCaptionLine) + std::string(page);
}

std::shared_ptr<TaggedFacebookRequest> PostToFacebook::makeRequest(int tag, std::string method) {
  auto request = std::make_shared<TaggedFacebookRequest>();
  request->method = std::move(method);
  request->requestType = tag;
  // shared_from_this needs a poster that a shared_ptr already owns; one made on the stack would
  // throw std::bad_weak_ptr here.
  request->helperDelegate = shared_from_this();
  request->delegate = shared_from_this();
  // Marks the two calls that leave something on the server. Looking for the album is not one of
  // them, so it does not count as waiting in waitsForEarlierPost.
  request->creates = tag == kFacebookCreateAlbum || tag == kFacebookUploadPhoto;
  return request;
}

void PostToFacebook::Post(platform::Image image) {
  imagep = std::move(image);
  // The login at the start of the post is kept, because later steps compare it with the current
  // one to tell whether the post still belongs to the user who asked for it.
  if (services_->client) login_ = services_->client->currentLogin();
  if (waitForEarlierUpload()) return;
  toAlbum();
}

// Two images of the same size that share their first row's address share their pixels, so the
// comparison ends early. Otherwise the rows are compared one by one over the width alone: for 500
// pixels that is 2000 bytes a row, and bytes between rows do not count.
bool PostToFacebook::samePainting(const platform::Image& a, const platform::Image& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  if (a.empty() || a.Row(0) == b.Row(0)) return true;
  const size_t row_bytes = static_cast<size_t>(a.width()) * sizeof(uint32_t);
  for (int32_t y = 0; y < a.height(); ++y)
    if (std::memcmp(a.Row(y), b.Row(y), row_bytes) != 0) return false;
  return true;
}

// Looks for an upload of the same painting, under the same login, that was given up after it had
// gone out. If one is found, this post joins its waiting list and sends nothing until handOutcome
// or endedWithProgram takes it from there; sending now could store the photo twice.
bool PostToFacebook::waitForEarlierUpload() {
  std::vector<std::weak_ptr<PostToFacebook>>& given_up = services_->uploadsGivenUp;
  std::erase_if(given_up, [](const std::weak_ptr<PostToFacebook>& held) { return held.expired(); });
  for (const std::weak_ptr<PostToFacebook>& held : given_up) {
    const std::shared_ptr<PostToFacebook> earlier = held.lock();
    if (!earlier || earlier.get() == this || earlier->login_ != login_ || !samePainting(earlier->imagep, imagep)) continue;
    platform::LogLine("The post waits for the outcome of the same painting's upload, given up after it went out");
    earlier->waiting_.push_back(shared_from_this());
    waiting_for_earlier_ = true;
    return true;
  }
  return false;
}

// Picks the way to the album in a fixed order: the known id, a creation already under way, a
// search when an earlier creation got no answer, and last a new creation. It is also where a
// waiting post starts again, so it must give the right way at whatever moment it is called.
void PostToFacebook::toAlbum() {
  if (const std::optional<std::string>& album = ShareSettings().lumavistashowAlbumId; album && !album->empty()) {
    UploadimageOnFacebook(*album);
    return;
  }
  // Joined only within its login: a new login starts clean, even when the same key is given again.
  const std::shared_ptr<OwnAlbumCreation>& creation = services_->ownAlbumCreation;
  const std::shared_ptr<platform::FacebookRequest> creating = creation ? creation->request.lock() : nullptr;
  if (creating && !creating->endedWithLogin() && services_->client &&
      creation->login == services_->client->currentLogin()) {
    platform::LogLine("The post waits for the album's creation under way");
    creation->waiting.push_back(shared_from_this());
    waiting_for_earlier_ = true;
    return;
  }
  // An earlier creation may have worked without its answer arriving; making the album at once
  // could leave the user with two.
  if (services_->ownAlbumMayExist) return findAlbum();
  createAlbum();
}

void PostToFacebook::createAlbum() {
  auto request = makeRequest(kFacebookCreateAlbum, "Photos.createAlbum");
  request->params.emplace_back("name", std::string(kOwnAlbumName));
  // The user at the time of asking is noted, so that the reply can be matched with whoever is
  // logged in when it arrives.
  album_uid_ = services_->uid();
  // The creation is entered before it is sent, so that other posts can join it and its reply finds
  // the entry. When send() will not send, no entry is made, as nothing would ever end it.
  if (!cancelled_ && services_->client) {
    auto creation = std::make_shared<OwnAlbumCreation>();
    creation->login = services_->client->currentLogin();
    creation->request = request;
    services_->ownAlbumCreation = std::move(creation);
  }
  send(std::move(request));
}

// Ends the shared creation and releases the posts that joined it. A request that is not the one
// entered changes nothing, so a late reply to an older creation cannot end a newer one.
void PostToFacebook::creationEnded(const platform::FacebookRequest& request, bool program_ended) {
  const std::shared_ptr<OwnAlbumCreation> creation = services_->ownAlbumCreation;
  if (!creation || creation->request.lock().get() != &request) return;
  // Cleared before the waiting posts go on, or they would join the creation that has just ended.
  // If it was refused, the first of them starts a new creation in toAlbum and the next ones join
  // that.
  services_->ownAlbumCreation.reset();
  for (const std::shared_ptr<PostToFacebook>& poster : creation->waiting) {
    poster->waiting_for_earlier_ = false;
    if (poster->cancelled_) continue;
    if (program_ended) {
      poster->cancelled_ = true;
      SayLastWords(FBShareViewController::kNotPostedTitle, FBShareViewController::kEndedNotSentMessage);
    } else if (request.endedWithLogin()) {
      poster->cancelled_ = true;
      platform::LogLine("The post was given up: its login ended");
      if (poster->delegate) poster->delegate->PostEndedWithLogin();
    } else {
      // As a new post now: into the album made, or looking for it when the creation got no answer.
      poster->toAlbum();
    }
  }
}

void PostToFacebook::findAlbum() {
  auto request = makeRequest(kFacebookFindOwnAlbum, "facebook.fql.query");
  request->params.emplace_back("query", FacebookHelper::AlbumsQuery(services_->uid()));
  send(std::move(request));
}

// Waits a sixth of a call's time limit before the next look: with a limit of 30 seconds, 5
// seconds. The post enters itself in postsLookingAgain, because during the pause it has no request
// under way through which the end of the program could reach it.
void PostToFacebook::lookAgainLater() {
  const double limit = services_->client ? services_->client->timeoutSeconds(platform::FacebookRequest{}) : 30.0;
  const auto pause = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(limit / 6));
  platform::LogLine("The album is not there yet; its creation may still be carried out: looking again");
  std::erase_if(services_->postsLookingAgain, [](const std::weak_ptr<PostToFacebook>& held) { return held.expired(); });
  services_->postsLookingAgain.push_back(weak_from_this());
  // The callback holds the post, which keeps it alive during the pause.
  look_again_ = platform::RunLoop::current()->scheduleOnce(pause, [self = shared_from_this()](platform::Timer&) {
    self->look_again_.reset();
    std::erase_if(self->services_->postsLookingAgain, [&](const std::weak_ptr<PostToFacebook>& held) {
      return held.expired() || held.lock() == self;
    });
    if (self->cancelled_) return;
    if (self->services_->client && self->services_->client->currentLogin() != self->login_) {
      self->cancelled_ = true;
      platform::LogLine("The post was given up: its login ended");
      if (self->delegate) self->delegate->PostEndedWithLogin();
      return;
    }
    // Goes back to toAlbum and not straight to findAlbum, since another post may have found or
    // made the album during the pause.
    self->toAlbum();
  });
}

// The exchange makes a second call, or a call after cancel(), do nothing, so the last words are
// logged once at most.
void PostToFacebook::endedWithProgramWhileLooking() {
  if (std::exchange(cancelled_, true)) return;
  if (look_again_) look_again_->invalidate();
  SayLastWords(FBShareViewController::kNotPostedTitle, FBShareViewController::kEndedNotSentMessage);
}

void PostToFacebook::UploadimageOnFacebook(const std::string& album_id) {
  // The caption is put into its final form before it is sent, so that a later comparison and the
  // messages use the text the server was given.
  caption = UserCaption(caption);
  auto request = makeRequest(kFacebookUploadPhoto, "facebook.photos.upload");
  request->params.emplace_back("aid", album_id);
  request->params.emplace_back("caption", CaptionFor(*caption, services_->product_page));
  std::vector<uint8_t> jpeg;
  try {
    jpeg = platform::EncodeJpeg(imagep, kJpegQuality);
  } catch (const std::exception& error) {
    platform::LogLine(std::string("The painting cannot be encoded for posting: ") + error.what());
    // Reported as refused, which uploadMayHaveArrived does not count as possibly stored: nothing
    // went out, so the user is not warned about a second copy.
    return fail(kFacebookUploadPhoto, platform::FacebookError{platform::FacebookError::Kind::kRefused, 0,
                                                              "the painting could not be made into a picture file"});
  }
  request->image = platform::HttpFilePart{"image", "painting.jpg", "image/jpeg", std::string(jpeg.begin(), jpeg.end())};
  send(std::move(request));
}

// The one way out for this post's requests. A cancelled post sends nothing and reports nothing;
// without a client it fails at once, so the delegate may be told before Post returns.
void PostToFacebook::send(std::shared_ptr<TaggedFacebookRequest> request) {
  if (cancelled_) return;
  if (!services_->client) return fail(request->requestType, platform::FacebookError::NoConnection());
  under_way_ = request;
  services_->client->send(std::move(request));
}

// Gives the post up. A post that is waiting or pausing has no request, so setting the flag and
// stopping the timer is enough for it; the lists that hold it skip cancelled posts. With a request
// under way, what matters is whether the photo had already gone out in full.
void PostToFacebook::cancel() {
  if (cancelled_) return;
  cancelled_ = true;
  if (look_again_) look_again_->invalidate();
  const std::shared_ptr<TaggedFacebookRequest> request = under_way_.lock();
  if (request == nullptr) return;
  platform::LogLine("The post was cancelled while " + request->method + " ran");
  request->cancel();
  // Read after the cancel: once the whole photo is out the transfer is never aborted, so the server may
  // store it. Until its outcome comes, a new post of the same painting waits for it.
  if (uploadSent()) {
    services_->uploadsGivenUp.push_back(weak_from_this());
    told_sent_ = true;
    ShowFacebookNotice(FBShareViewController::kAlreadySentTitle, FBShareViewController::kAlreadySentMessage);
  }
}

// Sent in full and not yet ended. A creation or a search never counts, as no photo has left yet.
bool PostToFacebook::uploadSent() const {
  const std::shared_ptr<TaggedFacebookRequest> request = under_way_.lock();
  return request != nullptr && request->requestType == kFacebookUploadPhoto && request->requestSent();
}

// Tells the panel which text to show. It is true while the post stands in a list behind another
// post, or while its creating call has been handed over but has not started.
bool PostToFacebook::waitsForEarlierPost() const {
  if (cancelled_) return false;
  if (waiting_for_earlier_) return true;
  // Calls that make something have lanes of their own; when every one is taken, the call waits for one.
  const std::shared_ptr<TaggedFacebookRequest> request = under_way_.lock();
  return request != nullptr && request->creates && !request->requestStarted();
}

std::string PostToFacebook::UserCaption(const std::optional<std::string>& text) {
  return !text || text->empty() ? std::string(" ") : *text;
}

// Decides whether a failed call may still have taken effect. A timeout or a broken connection
// leaves that open, and so do 502 and 504, with which a gateway reports trouble with the server
// behind it. A 500 or a refusal counts as not carried out.
bool PostToFacebook::uploadMayHaveArrived(const platform::FacebookError& error) {
  using platform::FacebookError;
  using platform::HttpFailure;
  if (error.kind == FacebookError::Kind::kNoConnection)
    return error.transport == HttpFailure::kTimeout || error.transport == HttpFailure::kNetwork;
  return error.kind == FacebookError::Kind::kBadReply && (error.code == 502 || error.code == 504);
}

void PostToFacebook::requestDidLoad(platform::FacebookRequest& request, const nlohmann::json& result) {
  const auto* tagged = dynamic_cast<TaggedFacebookRequest*>(&request);
  if (tagged == nullptr) return;
  // Comes first because it sets cancelled_ when the login has ended, so the lines below treat the
  // reply as one to a post given up.
  endedWithLogin(request);
  // Given up: only a creating call whose request had gone out still reports here.
  const bool given_up = cancelled_ || request.isCancelled();
  if (tagged->requestType == kFacebookFindOwnAlbum) {
    if (given_up) return;
    if (result.is_array()) {
      for (const nlohmann::json& row : result) {
        const std::optional<std::string> name = replyColumnText(row, "name");
        const std::optional<std::string> aid = replyColumnText(row, "aid");
        if (name == kOwnAlbumName && aid && !aid->empty()) {
          platform::LogLine("The album whose creation got no answer was made: posting into it");
          // The doubt about the creation is settled and the id kept, so later posts upload without
          // a search.
          services_->ownAlbumMayExist = false;
          ShareSettings().lumavistashowAlbumId = *aid;
          return UploadimageOnFacebook(*aid);
        }
      }
    }
    // Not there yet is no proof that the creation will not still be carried out.
    if (makeAlbumIfMissing) {
      platform::LogLine("The album is still missing: made again on the user's word");
      services_->ownAlbumMayExist = false;
      return createAlbum();
    }
    // While the earlier creation may still be carried out the search is repeated; after that time
    // the delegate is asked, since a new album needs the user's word.
    if (platform::RunLoop::current()->clock().now() < services_->ownAlbumLookUntil) return lookAgainLater();
    platform::LogLine("The album whose creation got no answer has not appeared: not made again without the user's word");
    if (delegate) delegate->OwnAlbumNotFound();
  } else if (tagged->requestType == kFacebookCreateAlbum) {
    const std::optional<std::string> aid = replyColumnText(result, "aid");
    // Kept unless another user has logged in meanwhile (that user's post must not go into this album).
    const bool same_user = services_->uid() == 0 || album_uid_ == services_->uid();
    if (aid && !aid->empty() && same_user) {
      // Made, whether or not the post still wants it: the next post of its user uploads into it.
      services_->ownAlbumMayExist = false;
      ShareSettings().lumavistashowAlbumId = *aid;
    } else if (aid && !aid->empty()) {
      platform::LogLine("The album was made for another user than the one logged in now: not kept");
    }
    // Called after the id has been stored, so that the posts released here find it in toAlbum. It
    // also comes before the returns below, since the waiting posts must go on even when this one
    // was given up or the reply named no album.
    creationEnded(request, false);
    if (!aid || aid->empty()) {
      if (given_up) return;
      return fail(kFacebookCreateAlbum, platform::FacebookError{platform::FacebookError::Kind::kBadReply, 0,
                                                                "Facebook's answer named no album"});
    }
    if (given_up) {
      if (same_user) platform::LogLine("The album was made after the post was given up: kept for the next post");
      return;
    }
    UploadimageOnFacebook(*aid);
  } else if (tagged->requestType == kFacebookUploadPhoto) {
    // A stored photo comes back as its photo object; anything else (an empty list, a bare value) stored
    // nothing and is a failed post.
    const std::optional<std::string> pid = replyColumnText(result, "pid");
    const platform::FacebookError no_photo{platform::FacebookError::Kind::kBadReply, 0,
                                           "Facebook's answer named no photo"};
    // A post given up no longer reports to its delegate; the outcome goes to a post waiting for it
    // or to the user directly.
    if (given_up) return tellLateOutcome(request, pid && !pid->empty(), no_photo);
    if (!pid || pid->empty()) return fail(kFacebookUploadPhoto, no_photo);
    if (delegate) delegate->ImageHasPostSuccessfully();
  }
}

void PostToFacebook::requestDidFailWithError(platform::FacebookRequest& request, const platform::FacebookError& error) {
  const auto* tagged = dynamic_cast<TaggedFacebookRequest*>(&request);
  // A request without a tag is treated as an upload, for which a doubtful failure is reported as
  // one that may have been posted.
  const int tag = tagged != nullptr ? tagged->requestType : kFacebookUploadPhoto;
  // Checked before the rest, because at the end of the program there is nobody left to ask: the
  // outcome goes to the log instead of an alert.
  if (error.endedWithProgram()) return endedWithProgram(request, tag, error.request_sent);
  endedWithLogin(request);
  if (tag == kFacebookCreateAlbum && uploadMayHaveArrived(error)) {
    services_->ownAlbumMayExist = true;
    // The server may still carry it out: for a call's time limit from now, a post that does not find the
    // album looks again.
    const double limit = services_->client ? services_->client->timeoutSeconds(platform::FacebookRequest{}) : 30.0;
    // Sets how long lookAgainLater may go on. With a limit of 30 seconds and a look every 5, there
    // is room for about six looks.
    services_->ownAlbumLookUntil = platform::RunLoop::current()->clock().now() +
                                   std::chrono::duration_cast<platform::ClockTime>(std::chrono::duration<double>(limit));
  }
  // A creation or a search that fails after the post was given up is of no interest to the user;
  // an upload is, because its photo may have been stored.
  if (cancelled_ || request.isCancelled()) {
    if (tag == kFacebookUploadPhoto) tellLateOutcome(request, false, error);
  } else {
    fail(tag, error);
  }
  // The posts waiting for the creation go on once its failure is dealt with (a login it expired is gone).
  if (tag == kFacebookCreateAlbum) creationEnded(request, false);
}

// A dropped request gets no reply, so the posts waiting for it are released here or they would
// wait for good. The error made up for an upload is of the refused kind, which sends those posts
// on to toAlbum.
void PostToFacebook::requestWasDropped(platform::FacebookRequest& request) {
  endedWithLogin(request);
  // A creation or an upload dropped made nothing.
  const auto* tagged = dynamic_cast<TaggedFacebookRequest*>(&request);
  if (tagged != nullptr && tagged->requestType == kFacebookCreateAlbum) creationEnded(request, false);
  if (tagged != nullptr && tagged->requestType == kFacebookUploadPhoto)
    handOutcome(request, false, platform::FacebookError{platform::FacebookError::Kind::kRefused, 0, "not sent"});
}

// Writes what is known of the post to the log as the program ends. A post not given up is reported
// in either case; one given up gets last words only if its upload had gone out, and for a creation
// that went out a plain log line.
void PostToFacebook::endedWithProgram(const platform::FacebookRequest& request, int tag, bool sent) {
  const bool given_up = std::exchange(cancelled_, true) || request.isCancelled();
  if (tag == kFacebookCreateAlbum) {
    // The doubt is noted even for a post given up, as the album may exist whether or not anyone
    // still wants it.
    if (sent) services_->ownAlbumMayExist = true;
    if (sent && given_up)
      platform::LogLine("The album's creation given up had gone out: the album may have been made");
    if (!given_up)
      SayLastWords(FBShareViewController::kNotPostedTitle, sent ? FBShareViewController::kEndedAlbumMayExistMessage
                                                                : FBShareViewController::kEndedNotSentMessage);
    creationEnded(request, true);
  } else {
    if (sent) {
      SayLastWords(FBShareViewController::kMayHavePostedTitle, FBShareViewController::kEndedMayHavePostedMessage);
    } else if (!given_up) {
      SayLastWords(FBShareViewController::kNotPostedTitle, FBShareViewController::kEndedNotSentMessage);
    }
    // The posts of the same painting that waited for it sent nothing.
    for (const std::shared_ptr<PostToFacebook>& poster : takeWaiting()) {
      poster->waiting_for_earlier_ = false;
      if (std::exchange(poster->cancelled_, true)) continue;
      SayLastWords(FBShareViewController::kNotPostedTitle, FBShareViewController::kEndedNotSentMessage);
    }
  }
}

// Takes this post out of the uploads given up, so no new post joins it, and empties its list in
// the same step. A post can therefore be handed an outcome once and not twice.
std::vector<std::shared_ptr<PostToFacebook>> PostToFacebook::takeWaiting() {
  std::erase_if(services_->uploadsGivenUp, [this](const std::weak_ptr<PostToFacebook>& held) {
    return held.expired() || held.lock().get() == this;
  });
  return std::exchange(waiting_, {});
}

// Passes the outcome of a given-up upload to the posts of the same painting that waited for it.
// The result is true when at least one of them goes on to deal with it; cancelled posts and posts
// whose login ended do not count, and then the caller has to tell the user itself.
bool PostToFacebook::handOutcome(const platform::FacebookRequest& request, bool posted,
                                 const platform::FacebookError& error) {
  bool taken_over = false;
  for (const std::shared_ptr<PostToFacebook>& poster : takeWaiting()) {
    poster->waiting_for_earlier_ = false;
    if (poster->cancelled_) continue;
    if (request.endedWithLogin()) {
      poster->cancelled_ = true;
      platform::LogLine("The post was given up: its login ended");
      if (poster->delegate) poster->delegate->PostEndedWithLogin();
      continue;
    }
    taken_over = true;
    // Both texts go through UserCaption first, so a missing caption, an empty one and a single
    // blank count as the same.
    if (posted && UserCaption(poster->caption) != UserCaption(caption)) {
      // The server holds the photo with the first caption: the user hears so, and a copy goes only on their word.
      platform::LogLine("The same painting sent before was posted with another caption: the post that waited for it sends nothing");
      if (poster->delegate) poster->delegate->PostedWithEarlierCaption(UserCaption(caption));
    } else if (posted) {
      platform::LogLine("The same painting sent before was posted: the post that waited for it ends with it");
      if (poster->delegate) poster->delegate->ImageHasPostSuccessfully();
    } else if (uploadMayHaveArrived(error)) {
      // The user is asked, as for the post's own upload, before the photo is sent again.
      poster->fail(kFacebookUploadPhoto, error);
    } else {
      platform::LogLine("The same painting sent before was not stored: the post that waited for it goes on");
      // Nothing was stored, so sending the photo now cannot make a second copy.
      poster->toAlbum();
    }
  }
  return taken_over;
}

// Setting cancelled_ here makes the delegate hear of the ended login once, and a post that was
// already given up does not report it.
void PostToFacebook::endedWithLogin(const platform::FacebookRequest& request) {
  if (cancelled_ || !request.endedWithLogin()) return;
  cancelled_ = true;
  platform::LogLine("The post was given up: its login ended");
  if (delegate) delegate->PostEndedWithLogin();
}

namespace {

// Tells the user over whatever screen is up what came of an upload given up after it had gone out, and
// sends the photo again only on "Post Again". Keeps itself alive while its alert is up or its post runs.
class LatePostOutcome : public PostToFacebookDelegate,
                        public platform::ui::AlertViewDelegate,
                        public std::enable_shared_from_this<LatePostOutcome> {
 public:
  LatePostOutcome(std::shared_ptr<FacebookServices> services, platform::Image painting,
                  std::optional<std::string> caption)
      : services_(std::move(services)), painting_(std::move(painting)), caption_(std::move(caption)) {}

  void ImageHasPostSuccessfully() override {
    const std::string photo = FBShareViewController::EarlierPhoto(caption_);
    // The wording depends on whether this success belongs to the first upload or to the copy sent
    // on "Post Again".
    ShowFacebookNotice(FBShareViewController::kPostedTitle,
                       FacebookNoticeText(reposted_ ? FBShareViewController::kPostedAgainMessage
                                                    : FBShareViewController::kPostedMessage,
                                          Capitalised(photo)));
    // Lets go of the hold on itself; whoever called still holds the object until this method
    // returns.
    keep_.reset();
  }
  void ErrorImagePost() override { keep_.reset(); }
  void PostedWithEarlierCaption(const std::string& earlierCaption) override {
    askToPostAgain(FBShareViewController::kPostedWithFirstCaptionTitle,
                   FacebookNoticeText(FBShareViewController::kPostedWithFirstCaptionMessage, CaptionedAs(earlierCaption)));
  }
  void PostFailed(const platform::FacebookError& error, bool mayHaveArrived) override {
    if (mayHaveArrived) return askToPostAgain();
    ShowFacebookNotice(FBShareViewController::kAlertTitle,
                       FacebookNoticeText("The photo could not be posted (%s).", error.description));
    keep_.reset();
  }
  void OwnAlbumNotFound() override {
    askToPostAgain(FBShareViewController::kAlbumNotFoundTitle, FBShareViewController::kAlbumNotFoundMessage, true);
  }

  // Asks whether to send the photo again: by default, as it may have been posted already.
  void askToPostAgain() {
    askToPostAgain(FBShareViewController::kMayHavePostedTitle,
                   FacebookNoticeText(FBShareViewController::kEarlierMayHavePostedMessage,
                                      FBShareViewController::EarlierPhoto(caption_)));
  }
  void askToPostAgain(std::string_view title_text, std::string_view message_text, bool make_album = false) {
    const std::string title(title_text);
    const std::string message(message_text);
    // Kept until the button is pressed, since the alert's callback says nothing about which
    // question was asked.
    make_album_ = make_album;
    platform::LogLine("alert: " + title);
    if (services_->noticeShown) services_->noticeShown(title, message);
    Window* window = services_->window ? services_->window() : nullptr;
    if (window == nullptr) return keep_.reset();  // nobody to ask: as "No Thanks"
    auto alert = std::make_shared<AlertView>(
        title, message, std::vector<std::string>{"No Thanks", std::string(FBShareViewController::kPostAgainButton)},
        this);
    // The alert is given a plain pointer to this object, so the object must hold itself for as
    // long as the alert can call back.
    keep_ = shared_from_this();
    alert->show(*window);
    MessageBoxHelper::PlaceShownBoxesAgain();  // a notice up moves off the alert
  }

  void alertViewClickedButton(AlertView&, int index) override {
    // The hold moves into a local, so with "No Thanks" the object goes away when this method ends.
    const std::shared_ptr<LatePostOutcome> keep = std::move(keep_);
    if (index != 1) return;
    // The user has read that the photo may be there already and sends it once more.
    auto poster = std::make_shared<PostToFacebook>(services_);
    poster->caption = caption_;
    poster->delegate = keep;
    poster->makeAlbumIfMissing = make_album_;
    // Taken up again before Post, because a post that fails at once calls PostFailed from inside
    // Post, and that lets go of the hold.
    keep_ = keep;
    reposted_ = true;
    poster->Post(painting_);
  }

 private:
  std::shared_ptr<FacebookServices> services_;
  platform::Image painting_;
  std::optional<std::string> caption_;
  std::shared_ptr<LatePostOutcome> keep_;
  bool make_album_ = false;  // the alert up is "Album not found"
  bool reposted_ = false;    // the photo was sent again on "Post Again"
};

}  // namespace

// Finds someone to hear the outcome of an upload given up. A waiting post has the first claim;
// without one, a photo that was certainly not stored gives a notice, a stored one gives the
// success notice, and a doubtful one gives the question whether to send it again.
void PostToFacebook::tellLateOutcome(const platform::FacebookRequest& request, bool posted,
                                     const platform::FacebookError& error) {
  if (handOutcome(request, posted, error)) return;  // told by the post that waited for it
  if (!posted && !uploadMayHaveArrived(error)) {
    platform::LogLine("The upload given up was not stored: " + error.logText());
    // The give-up said it may still be posted.
    if (told_sent_)
      ShowFacebookNotice(FBShareViewController::kNotPostedTitle,
                         FacebookNoticeText(FacebookNoticeText(FBShareViewController::kSentNotStoredMessage,
                                                               FBShareViewController::EarlierPhoto(caption)),
                                            error.description));
    return;
  }
  auto outcome = std::make_shared<LatePostOutcome>(services_, imagep, caption);
  if (posted) return outcome->ImageHasPostSuccessfully();
  outcome->askToPostAgain();
}

// The common end of a failed post that was not given up. It logs the error and tells the delegate
// one thing: that the login expired, or that the post failed and whether the photo may have
// arrived all the same.
void PostToFacebook::fail(int tag, const platform::FacebookError& error) {
  const std::string described = error.logText();
  platform::LogLine(tag == kFacebookCreateAlbum ? "error in album in creation   " + described + " "
                                                : "error inpostingImage\t" + described + " ");
  if (error.description == kSessionKeyInvalid) {
    // The login expired: it is dropped, so the next post asks for a new one.
    services_->logOut();
    if (delegate) delegate->LoginExpired();
    return;
  }
  // For a creation or a search the second value is false, as no photo had been sent yet.
  if (delegate) delegate->PostFailed(error, tag == kFacebookUploadPhoto && uploadMayHaveArrived(error));
}

// --- FBShareViewController ---

struct FBShareViewController::Outcome : PostToFacebookDelegate {
  // A plain pointer that the panel clears in its destructor. The post shares ownership of this
  // object, so a reply that comes after the panel is gone lands here and is ignored.
  FBShareViewController* panel = nullptr;
  void ImageHasPostSuccessfully() override {
    if (panel) panel->ImageHasPostSuccessfully();
  }
  void ErrorImagePost() override {
    if (panel) panel->ErrorImagePost();
  }
  void PostFailed(const platform::FacebookError& error, bool mayHaveArrived) override {
    if (panel) panel->PostFailed(error, mayHaveArrived);
  }
  void LoginExpired() override {
    if (panel) panel->LoginExpired();
  }
  void PostEndedWithLogin() override {
    if (panel) panel->PostEndedWithLogin();
  }
  void OwnAlbumNotFound() override {
    if (panel) panel->OwnAlbumNotFound();
  }
  void PostedWithEarlierCaption(const std::string& earlierCaption) override {
    if (panel) panel->PostedWithEarlierCaption(earlierCaption);
  }
};

namespace {
constexpr float kInset = 20.0f;
constexpr Color kPlateColor = Color::rgb255(238, 240, 244);
constexpr Color kHeaderColor = Color::rgb255(59, 89, 152);
}  // namespace

FBShareViewController::FBShareViewController(std::shared_ptr<FacebookServices> services)
    : View(Rect(Point{}, kSize)),
      services_(services ? std::move(services) : FacebookServices::shared()),
      outcome_(std::make_shared<Outcome>()) {
  if (!services_) services_ = std::make_shared<FacebookServices>();
  // Set before a post can be started, as the calls of this object are dropped while the pointer is
  // null.
  outcome_->panel = this;
  const float w = kSize.width;
  makeParts(*this, kSize, kPictureArea, 368, 414);
  image_view_->setBackgroundColor(Color::gray(0.15f));
  user_text_->setPlaceholder("Say something about this painting");

  auto header = std::make_shared<Label>(Rect(kInset, 10, w - 2 * kInset, 26), "Post to Facebook");
  header->setTextColor(Color::white());
  header->setFont(Font::boldSystem(17.0f));
  inner_->addSubview(header);

  progress_indicator_ = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::kGray, Point{kInset, 421});
  inner_->addSubview(progress_indicator_);
  progress_label_ = std::make_shared<Label>(Rect(kInset + 28, 420, 250, 22), std::string(kProgressText));
  progress_label_->setFont(Font::system(14.0f));
  progress_label_->setTextColor(Color::gray(0.3f));
  inner_->addSubview(progress_label_);
  // A notice that closes by itself never covers the caption field or the buttons while the panel is open.
  for (const std::shared_ptr<View>& control : {std::static_pointer_cast<View>(user_text_), std::static_pointer_cast<View>(cancel_),
                                              std::static_pointer_cast<View>(post_)})
    MessageBoxHelper::KeepClearOf(control);

  showProgress(false);
}

FBShareViewController::~FBShareViewController() {
  // The timer would find the panel gone and stop by itself at its next turn; stopping it here
  // spares that turn.
  if (progress_timer_) progress_timer_->invalidate();
  // The slideshow is left: the post is given up as Cancel gives it up.
  cancelPost();
  // After this line a post that is still running cannot reach the panel.
  outcome_->panel = nullptr;
  // The alert holds a plain pointer to this panel as its delegate, so it must not stay up after
  // it.
  if (auto shown = alert_.lock()) shown->dismiss();
}

void SharePanelParts::setPainting(platform::Image painting) {
  painting_ = std::move(painting);
  image_view_->setImage(Bitmap::fromImage(painting_));
}

// Builds the controls that both panels have in common. The two buttons are placed from the right
// edge: at a width of 500, Cancel covers x 270 to 370 and Post 380 to 480. Their actions call the
// panel's own CancelShare and FacebookShare.
void SharePanelParts::makeParts(View& owner, Size size, Rect picture, float text_y, float buttons_y) {
  inner_ = std::make_shared<View>(Rect(Point{}, size));
  owner.addSubview(inner_);
  image_view_ = std::make_shared<ImageView>(picture);
  image_view_->setContentMode(ContentMode::kAspectFit);
  inner_->addSubview(image_view_);
  user_text_ = std::make_shared<TextField>(Rect(kInset, text_y, size.width - 2 * kInset, TextField::kDefaultHeight));
  inner_->addSubview(user_text_);
  cancel_ = std::make_shared<Button>(ButtonType::kRoundedRect, Rect(size.width - kInset - 210, buttons_y, 100, 36));
  cancel_->setTitle("Cancel", ControlState::kNormal);
  cancel_->addAction(kControlEventTouchUpInside, [this](Control&) { CancelShare(); });
  inner_->addSubview(cancel_);
  post_ = std::make_shared<Button>(ButtonType::kRoundedRect, Rect(size.width - kInset - 100, buttons_y, 100, 36));
  post_->setTitle("Post", ControlState::kNormal);
  post_->setTitleFont(Font::boldSystem(16.0f));
  post_->addAction(kControlEventTouchUpInside, [this](Control&) { FacebookShare(); });
  inner_->addSubview(post_);
}

// Makes a new poster for each attempt, so the flags of a cancelled or failed one do not carry
// over. The caption is read here, at the moment of posting.
void SharePanelParts::startPost(const std::shared_ptr<FacebookServices>& services,
                                std::shared_ptr<PostToFacebookDelegate> outcome, bool make_album) {
  auto poster = std::make_shared<PostToFacebook>(services);
  poster->caption = user_text_->text();
  poster->delegate = std::move(outcome);
  poster->makeAlbumIfMissing = make_album;
  // Kept before Post is called, because a post may fail inside Post and the panel's answer to that
  // can be cancelPost, which looks here. The reference is weak, so a post that has ended is not
  // kept alive by the panel.
  poster_ = poster;
  poster->Post(painting_);
}

void SharePanelParts::cancelPost() {
  if (const std::shared_ptr<PostToFacebook> poster = poster_.lock()) poster->cancel();
  poster_.reset();
}

// Rounded up to whole points: a panel 501 wide in a window of 1024 leaves 523, half of that is
// 261.5, and the panel starts at 262.
Point FBShareViewController::centredOrigin(Size window, Size panel) {
  return Point{std::ceil((window.width - panel.width) / 2.0f), std::ceil((window.height - panel.height) / 2.0f)};
}

// The frame is given relative to the picture area and cut to it. A left edge of -10 becomes 0, so
// the part outside is taken off the width; a frame wholly outside ends with a width or height of
// 0, not a negative one.
void FBShareViewController::showPainting(Rect imageFrame, const platform::Image& painting) {
  const Rect area = kPictureArea;
  const float left = std::max(0.0f, imageFrame.minX()), top = std::max(0.0f, imageFrame.minY());
  const float right = std::min(area.width(), imageFrame.maxX()), bottom = std::min(area.height(), imageFrame.maxY());
  imageView().setFrame(Rect(area.minX() + left, area.minY() + top, std::max(0.0f, right - left), std::max(0.0f, bottom - top)));
  setPainting(painting);
}

void FBShareViewController::setControlsEnabled(bool enabled) {
  post_->setEnabled(enabled);
  user_text_->setEnabled(enabled);
}

void FBShareViewController::showProgress(bool shown) {
  progress_label_->setHidden(!shown);
  progress_indicator_->setHidden(!shown);
  // Stopped in both directions: a new post must not inherit the timer of the one before, and
  // updateProgressText starts no second timer while one is set.
  if (progress_timer_) progress_timer_->invalidate();
  progress_timer_.reset();
  if (shown) {
    progress_indicator_->startAnimating();
  } else {
    progress_indicator_->stopAnimating();
  }
}

// Chooses between the waiting text and the progress text, and while the post waits starts a
// repeating check that goes back to the progress text once the wait is over. When the post has
// ended, postUnderWay gives null, which also ends the check.
void FBShareViewController::updateProgressText() {
  const std::shared_ptr<PostToFacebook> poster = postUnderWay();
  const bool waits = poster != nullptr && poster->waitsForEarlierPost();
  progress_label_->setText(std::string(waits ? kWaitingText : kProgressText));
  // A lane is taken up on a worker, with nothing said on the main thread: while the post waits, look again.
  if (!waits || progress_timer_) return;
  // Held weakly, so the timer does not keep a closed panel alive.
  std::weak_ptr<View> panel = weak_from_this();
  progress_timer_ = platform::RunLoop::current()->scheduleRepeating(kProgressLookInterval, [panel](platform::Timer& timer) {
    const std::shared_ptr<View> shown = panel.lock();
    if (shown == nullptr) return timer.invalidate();
    auto& self = static_cast<FBShareViewController&>(*shown);
    const std::shared_ptr<PostToFacebook> poster = self.postUnderWay();
    if (poster != nullptr && poster->waitsForEarlierPost()) return;
    timer.invalidate();
    self.progress_timer_.reset();
    self.progress_label_->setText(std::string(kProgressText));
  });
}

std::string FBShareViewController::EarlierPhoto(const std::optional<std::string>& caption) {
  const std::string text = PostToFacebook::UserCaption(caption);
  return text == " " ? std::string("an earlier photo") : "an earlier photo (\"" + text + "\")";
}

// Locks the caption field and the Post button for the length of the post. Cancel stays enabled, as
// it is the way out while the post runs.
void FBShareViewController::FacebookShare() {
  setControlsEnabled(false);
  showProgress(true);
  // The permission to make the album is used up by this one post; a later post must ask again.
  startPost(services_, outcome_, std::exchange(make_album_, false));
  // The post may have ended inside startPost and hidden the progress row; then there is no text to
  // choose and no timer to start.
  if (!progress_label_->hidden()) updateProgressText();
}

void FBShareViewController::ImageHasPostSuccessfully() {
  if (auto told = delegate.lock()) told->FBImageHasPost();
  setHidden(true);
  // The panel is used again for the next painting, so the caption of this one is removed; a single
  // blank counts as no caption.
  user_text_->setText(" ");
  setControlsEnabled(true);
  showProgress(false);
}

void FBShareViewController::LoginExpired() {
  hideIdle();
  if (auto told = delegate.lock()) told->FBLoginExpired();
}

void FBShareViewController::PostEndedWithLogin() { closeGivenUp(); }

void FBShareViewController::PostedWithEarlierCaption(const std::string& earlierCaption) {
  showFailure(std::string(kPostedWithFirstCaptionTitle),
              FacebookNoticeText(kPostedWithFirstCaptionMessage, CaptionedAs(earlierCaption)), std::string(kPostAgainButton));
  // Set after showFailure, which clears both retry flags.
  retry_posts_at_once_ = true;
}

void FBShareViewController::OwnAlbumNotFound() {
  showFailure(std::string(kAlbumNotFoundTitle), std::string(kAlbumNotFoundMessage), std::string(kPostAgainButton));
  retry_makes_album_ = true;
}

void FBShareViewController::CancelShare() {
  cancelPost();
  closeGivenUp();
}

// Gives the post up and hides the panel as Cancel does, but does not tell the delegate.
void FBShareViewController::leave() {
  cancelPost();
  hideIdle();
}

void FBShareViewController::closeGivenUp() {
  hideIdle();
  if (auto told = delegate.lock()) told->FBErrorImagePost();
}

// Puts the controls back as they were before the post, so the panel can be shown again ready for
// use.
void FBShareViewController::hideIdle() {
  setHidden(true);
  setControlsEnabled(true);
  showProgress(false);
}

void FBShareViewController::ErrorImagePost() {
  showFailure(std::string(kAlertTitle), std::string(kAlertMessage), "OK");
}

// Sorts a failure into three cases: the photo may have arrived, so sending it again needs the
// user's word; there is no connection, which has its own fixed text; or there is a reason that can
// be named in the alert.
void FBShareViewController::PostFailed(const platform::FacebookError& error, bool mayHaveArrived) {
  if (mayHaveArrived) {
    showFailure(std::string(kMayHavePostedTitle), std::string(kMayHavePostedMessage), std::string(kPostAgainButton));
    retry_posts_at_once_ = true;
    return;
  }
  // No connection at all: the connection is what to check. Otherwise the alert says what happened.
  if (error.description == platform::kNoInternetConnection) return ErrorImagePost();
  std::string what = error.description;
  // 413 is the HTTP status for a request body that is too large, which the user can understand
  // better than the bare number.
  if (error.kind == platform::FacebookError::Kind::kBadReply && error.code == 413)
    what = "the photo is too large for the server, server error 413";
  showFailure(std::string(kAlertTitle), FacebookNoticeText(kFailedMessage, what), "OK");
}

// Shows the alert in place of the panel. The button order matters: index 0 is "No Thanks" and
// index 1 is the retry, and alertViewClickedButton relies on it. The retry flags are cleared so
// that a choice offered by an earlier alert cannot carry over to this one.
void FBShareViewController::showFailure(std::string title, std::string message, std::string retry) {
  retry_posts_at_once_ = false;
  retry_makes_album_ = false;
  auto alert = std::make_shared<AlertView>(std::move(title), std::move(message),
                                           std::vector<std::string>{"No Thanks", std::move(retry)}, this);
  alert_ = alert;
  Window* shown_in = window();
  // A panel that is not in a window falls back on the window the services name.
  if (shown_in == nullptr && services_->window) shown_in = services_->window();
  if (shown_in != nullptr) alert->show(*shown_in);
  setHidden(true);
  MessageBoxHelper::PlaceShownBoxesAgain();  // a notice up moves off the alert
  if (shown_in == nullptr) alertViewClickedButton(*alert, 0);  // nobody can answer: as "No Thanks"
}

// With "OK" the retry button brings the panel back for the user to change the caption and press
// Post. With "Post Again" one of the retry flags is set and the post starts at once, without
// another press.
void FBShareViewController::alertViewClickedButton(AlertView&, int index) {
  if (index == 1) {
    setControlsEnabled(true);
    showProgress(false);
    setHidden(false);
    MessageBoxHelper::PlaceShownBoxesAgain();  // clear of the caption field and the buttons
    // "Post Again": the user has read that the photo (or the album) may be there already and sends it once
    // more (makes the album if it is still missing).
    make_album_ = std::exchange(retry_makes_album_, false);
    if (std::exchange(retry_posts_at_once_, false) || make_album_) FacebookShare();
  } else if (index == 0) {
    // "No Thanks" gives the share up as Cancel does, so the controls and the screen are not left waiting.
    retry_posts_at_once_ = false;
    retry_makes_album_ = false;
    CancelShare();
  }
}

void FBShareViewController::drawRect(cairo_t* cr, Rect) {
  fillRoundedRect(cr, bounds(), 12.0f, kPlateColor);
  fillRoundedRect(cr, Rect(0, 0, kSize.width, 46), 12.0f, kHeaderColor);
  // Squares off the header's lower corners: the header is 46 high with a radius of 12, so its
  // lower rounding begins at y 34, and this strip covers y 30 to 46.
  fillRect(cr, Rect(0, 30, kSize.width, 16), kHeaderColor);
}

// --- FacebookshareView ---

struct FacebookshareView::Outcome : PostToFacebookDelegate {
  // Cleared by the view's destructor, so a success that arrives later is ignored.
  FacebookshareView* view = nullptr;
  void ImageHasPostSuccessfully() override {
    if (view) view->ImageHasPostSuccessfully();
  }
};

FacebookshareView::FacebookshareView(Rect frame, std::shared_ptr<FacebookServices> services)
    : View(frame),
      services_(services ? std::move(services) : FacebookServices::shared()),
      outcome_(std::make_shared<Outcome>()) {
  if (!services_) services_ = std::make_shared<FacebookServices>();
  outcome_->view = this;
  setOpaque(false);
  const Size size = frame.size;
  // The layout is measured from the bottom edge. At a height of 480 the picture covers y 20 to
  // 380, the caption field starts at 388 and the buttons cover 432 to 468.
  makeParts(*this, size, Rect(kInset, kInset, size.width - 2 * kInset, size.height - 120), size.height - 92,
            size.height - 48);
}

FacebookshareView::~FacebookshareView() {
  // The post is given up before the pointer is cleared, since afterwards the view cannot be
  // reached from it.
  cancelPost();
  outcome_->view = nullptr;
}

void FacebookshareView::FacebookShare() { startPost(services_, outcome_); }

void FacebookshareView::ImageHasPostSuccessfully() {
  if (auto told = delegate.lock()) told->ImageHasPost();
  setHidden(true);
}

// The delegate gets the same call as after a success, so it cannot tell the two apart; for it the
// call means that the view is done.
void FacebookshareView::CancelShare() {
  cancelPost();
  setHidden(true);
  if (auto told = delegate.lock()) told->ImageHasPost();
}

}  // namespace lumavista
