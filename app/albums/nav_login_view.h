// The navigation bar's login area: the greeting and the Facebook login button.
//
// For now the area greets a guest and its button does nothing: the Facebook login and log-out, the
// permission dialog and the greeting by name come with the login flow.
#pragma once

#include <memory>

#include "platform/widgets/button.h"
#include "platform/widgets/label.h"

namespace lumavista {

class NavLoginViewDelegate {
 public:
  virtual ~NavLoginViewDelegate() = default;
  virtual void NavLoginViewLogin() = 0;
  virtual void NavLoginViewLogout() = 0;
};

class NavLoginView : public platform::ui::View {
 public:
  explicit NavLoginView(platform::ui::Rect frame);

  std::weak_ptr<NavLoginViewDelegate> delegate;

  platform::ui::Label& userNameLbl() { return *user_name_; }
  platform::ui::Button& loginBtn() { return *login_button_; }

  // The greeting as wide as its text (at most the width less the button's 94 and a 10-point gap), 5 from
  // the left and centred vertically; the button 10 points after it.
  void ArrangeControls();

 private:
  void configure();

  std::shared_ptr<platform::ui::Label> user_name_;
  std::shared_ptr<platform::ui::Button> login_button_;
};

}  // namespace lumavista
