// CWaitLoopControl.cpp — the small progress window's animated picture and its pixel rule.
#include <zavrel/dialogs/CWaitLoopControl.h>

#include <cmath>

using namespace platform::ui;

// Detaches first, so the control is not left with a handler pointing at a destroyed object. After
// an earlier OnDestroy this does nothing.
CWaitLoopControl::~CWaitLoopControl() { OnDestroy(); }

// Frames play in the order they are added.
void CWaitLoopControl::AddFrame(std::uint32_t bitmapId) { frames_.push_back(loadBitmapResource(bitmapId)); }

// Shows the first frame at once instead of waiting for the first tick, so frames are best added
// beforehand. One control is remembered at a time: call OnDestroy before attaching to another.
void CWaitLoopControl::SubclassControl(Control& control) {
    control_ = &control;
    control.subclass(this);
    currentFrame_ = 0;
    if (!frames_.empty()) control.setImage(frames_.front());
    control.setTimer(kTimerId, kFrameInterval);
}

void CWaitLoopControl::OnDestroy() {
    if (control_ == nullptr) return;
    control_->killTimer(kTimerId);
    control_->subclass(nullptr);
    control_ = nullptr;
}

bool CWaitLoopControl::onControlMessage(Control& control, std::uint32_t message, std::uintptr_t wParam,
                                        std::intptr_t /*lParam*/) {
    if (message != kMessageTimer || wParam != kTimerId || frames_.empty()) return false;
    // Wraps to the start: with three frames the index runs 0, 1, 2, 0. The empty check above also
    // keeps this from dividing by zero.
    currentFrame_ = (currentFrame_ + 1) % static_cast<int>(frames_.size());
    control.setImage(frames_[static_cast<std::size_t>(currentFrame_)]);
    return true;
}

// Opacity follows the distance from white. White gives 0; (215, 255, 255) lies 40 away and gets
// alpha 64; from 80 on the pixel is opaque.
std::uint32_t CWaitLoopControl::FramePixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    const double dr = 255.0 - red;
    const double dg = 255.0 - green;
    const double db = 255.0 - blue;
    const double distance = std::sqrt(dr * dr + dg * dg + db * db);
    if (distance < 10.0) return 0;
    const auto alpha = distance < 80.0 ? static_cast<std::uint32_t>(distance / 80.0 * 128.0) : 255u;
    // Channels are premultiplied by alpha: at alpha 64 a red of 215 becomes 53. None can exceed
    // alpha, so each fits its byte.
    auto scaled = [alpha](std::uint8_t channel) {
        return static_cast<std::uint32_t>(static_cast<double>(alpha) / 255.0 * channel);
    };
    return alpha << 24 | scaled(red) << 16 | scaled(green) << 8 | scaled(blue);
}
