/*
 * Turns key presses into machine actions. Device-reader presses go through OnRemoteKeyDown and
 * releases through OnRemoteKeyUp. The window's key hook calls OnCharHook to capture bindings, run
 * a few unbound shortcuts and decide which events to swallow. Per-press latches (the held jog key,
 * one flag per action slot and the last trace key) make each action fire once per press; they are
 * cleared on release or by OnFocusLost. EmergencyStop halts the board, the outputs, the program
 * and any macro together.
 */
#include "input/RemoteActions.h"

#include "input/KeyCodes.h"

RemoteActions::RemoteActions(MachineRuntime& runtime, KeyBindings& bindings, KeyCapture& capture,
                             wxString& remoteDevice, JogControl& jog, AxisZeroing& zeroing,
                             IJogLink& link, IJogView& view, IJogMachineState& state,
                             IRemoteHost& host)
    : rt_(runtime), bindings_(bindings), capture_(capture), remoteDevice_(remoteDevice), jog_(jog),
      zeroing_(zeroing), link_(link), view_(view), state_(state), host_(host) {}

bool RemoteActions::FromRemote(int rawCode, const wxString& device) const {
    // Pendant codes always count as coming from the remote. Other keys count only when a remote
    // device has been learned and its name matches.
    return IsPendantRawCode(rawCode) || (!remoteDevice_.empty() && remoteDevice_ == device);
}

void RemoteActions::EmergencyStop() {
    // StopJog is sent only for a held key jog. The latch is cleared so that the key's later
    // release sends nothing more.
    if (jogKeyHeld_) {
        link_.SendSimple(PacketType::StopJog);
        jogKeyHeld_ = false;
        activeJogKey_ = 0;
    }
    link_.SendSimple(PacketType::StopMotion);
    // Every output goes off on the board, not only in the lamps: output 2 or 3 may drive a
    // torch or a pump as well.
    for (int output = 1; output <= 3; ++output)
        link_.SendSetOutput(output, false);
    rt_.output1On = 0;
    rt_.output2On = 0;
    rt_.output3On = 0;
    state_.SetStepTargetValid(false);
    state_.LatchSoftEStop();
    for (std::atomic<uint8_t>* flag : {&rt_.feedEnable, &rt_.run, &rt_.paused, &rt_.stopPend,
                                       &rt_.pausePend, &rt_.resumePend})
        flag->exchange(0);
    {
        std::lock_guard<std::mutex> lock(rt_.programLock);
        rt_.ClearSegmentsLocked();
    }
    state_.ResetProgramLines();
    // A running macro (a probe, an event macro) would go on moving the machine: stop it too.
    host_.AbortMacro();
    host_.EnablePauseButton(false);
}

void RemoteActions::OnRemoteKeyDown(int rawCode, const wxString& device, KeyFocus focus) {
    // Escape is handled before the foreground check, so it acts whatever ForegroundIsOurs says,
    // provided the link is connected.
    if (rawCode == kEscapeRaw) {
        if (Connected())
            EmergencyStop();
        return;
    }
    if (!host_.ForegroundIsOurs())
        return;  // keys typed into other programs
    const int64_t now = host_.SteadyNowMs();
    // While a capture is armed or in its lock-out, a press only teaches the remote device and
    // triggers nothing.
    if (capture_.Busy(now)) {
        if (capture_.LearnRemote(device, remoteDevice_, now))
            host_.OnRemoteDeviceLearned(remoteDevice_);
        return;
    }
    const SafetyFlags safety = state_.Safety();
    // Any active or latched e-stop blocks every key, including the speed keys.
    if (safety.eStopActive || safety.eStopLatched || safety.softEStopLatch)
        return;

    const int key = VkToWxk(rawCode);
    // Speed keys act even while a jog key is held or the link is down, because they come before
    // that check.
    if (bindings_.Matches(BindingSlot::SpeedUp, key)) {
        jog_.OnBtnJogSpeedUp();
        return;
    }
    if (bindings_.Matches(BindingSlot::SpeedDown, key)) {
        jog_.OnBtnJogSpeedDown();
        return;
    }
    // A held jog key blocks the actions and jogs below until it is released or the focus is lost.
    if (jogKeyHeld_ || !Connected())
        return;

    const bool traceMode = host_.TraceMode();
    // In a text field, a bound key is taken from the field if it came from the remote or is not a
    // key the field would type. A PC-keyboard key the field would type stays in the field, with a
    // banner shown at most once per kFieldBannerIntervalMs.
    if (IsTextField(focus)) {
        if (!bindings_.IsKeyBound(key, traceMode))
            return;  // the field gets it
        if (FromRemote(rawCode, device) || !IsTextFieldKey(key)) {
            host_.TakeKeyboardFocus();
        } else {
            if (!fieldBannerShown_ || now - fieldBannerMs_ > kFieldBannerIntervalMs) {
                fieldBannerShown_ = true;
                fieldBannerMs_ = now;
                view_.ShowStatus("banner.mando_en_campo", kFieldBannerMs);
            }
            return;
        }
    }
    // Trace keys are checked first, so in trace mode Insert, Num 0 and Num . never reach the
    // action or jog tables.
    if (traceMode && TraceKey(key))
        return;
    if (RunAction(key))
        return;
    JogKey(key);
}

bool RemoteActions::TraceKey(int key) {
    const bool capture = bindings_.Matches(BindingSlot::Trace, key);
    const bool undo = bindings_.Matches(BindingSlot::TraceUndo, key);
    if (!capture && !undo && key != WXK_INSERT && key != WXK_NUMPAD0 &&
        key != WXK_NUMPAD_DECIMAL)
        return false;
    // A repeat of the same key does nothing until OnRemoteKeyUp resets lastTraceKey_. A capture
    // binding wins; otherwise Num . restarts the trace even when bound to the undo, and every
    // other key undoes.
    if (key != lastTraceKey_) {
        lastTraceKey_ = key;
        if (capture)
            host_.AddTracePoint();
        else if (key == WXK_NUMPAD_DECIMAL)
            host_.RestartTrace();
        else
            host_.UndoTracePoint();
    }
    return true;
}

void RemoteActions::SelectJogMode(int mode, int minimumItems) {
    // A mode is set only when the list has an entry at that index, so mode 3 needs 4 items. The
    // banner is shown either way.
    if (view_.JogModeCount() >= minimumItems)
        view_.SetJogMode(mode);
    jog_.ShowJogModeBanner();
}

bool RemoteActions::RunAction(int key) {
    // The switch reads i against its case constants, so this order must match theirs and the copy
    // in OnRemoteKeyUp.
    static constexpr BindingSlot kSlots[kActionCount] = {
        BindingSlot::StepMode, BindingSlot::GoToZero, BindingSlot::RunPause, BindingSlot::Stop,
        BindingSlot::Torch,    BindingSlot::FeedUp,   BindingSlot::FeedDown, BindingSlot::ZeroX,
        BindingSlot::ZeroY,    BindingSlot::ZeroZ,    BindingSlot::StepCont, BindingSlot::StepFine,
        BindingSlot::StepCoarse,
    };
    for (int i = 0; i < kActionCount; ++i) {
        if (!bindings_.Matches(kSlots[i], key))
            continue;
        if (actionKeyHeld_[i])
            return true;  // once per press
        actionKeyHeld_[i] = true;
        switch (i) {
            case kStepMode: {
                const int count = view_.JogModeCount();
                // Cycles through the modes: with 4 items, mode 3 goes back to 0. With no list
                // there is no change.
                if (count > 0)
                    view_.SetJogMode((jog_.JogMode() + 1) % count);
                jog_.ShowJogModeBanner();
                break;
            }
            case kGoToZero: host_.OnBtnGoToZero(); break;
            case kRunPause:
                // One key toggles: when running or paused it goes to the pause handler, and when
                // idle it starts a run.
                if (rt_.run.load() != 0 || rt_.paused.load() != 0)
                    host_.OnBtnPauseClicked();
                else
                    host_.OnBtnRunClicked();
                break;
            case kStop:
                if (rt_.run.load() != 0 || rt_.paused.load() != 0 || rt_.reverse.Feeding())
                    host_.OnBtnRunClicked();  // its cancel path
                break;
            case kTorch: jog_.OnBtnOut(1); break;
            case kFeedUp: jog_.StepFeedOverride(+5); break;
            case kFeedDown: jog_.StepFeedOverride(-5); break;
            case kZeroX: zeroing_.RezeroAxis(0.0f, 1, false); break;
            case kZeroY: zeroing_.RezeroAxis(0.0f, 2, false); break;
            case kZeroZ: zeroing_.RezeroAxis(0.0f, 3, false); break;
            case kStepCont: SelectJogMode(0, 1); break;
            case kStepFine: SelectJogMode(2, 3); break;
            case kStepCoarse: SelectJogMode(3, 4); break;
            default: break;
        }
        return true;
    }
    return false;
}

void RemoteActions::JogKey(int key) {
    static constexpr struct {
        BindingSlot slot;
        int axis, direction;
    } kJogKeys[] = {
        {BindingSlot::JogXPlus, 1, +1}, {BindingSlot::JogXMinus, 1, -1}, {BindingSlot::JogYPlus, 2, +1},
        {BindingSlot::JogYMinus, 2, -1}, {BindingSlot::JogZPlus, 3, +1}, {BindingSlot::JogZMinus, 3, -1},
        {BindingSlot::JogAPlus, 4, +1},  {BindingSlot::JogAMinus, 4, -1},
    };
    for (const auto& jogKey : kJogKeys) {
        if (!bindings_.Matches(jogKey.slot, key))
            continue;
        if (jog_.RefusesJogWhileMoving() || !view_.CheckMotionAllowed(true))
            return;
        const auto direction = static_cast<int8_t>(jogKey.direction);
        // The A axis always jogs continuously, whatever the jog mode, and does not jog at all when
        // aSlave is set.
        if (jogKey.axis == 4) {
            if (rt_.machineConfig.aSlave != 0)
                return;
            stepJogKey_ = false;
            state_.SetMovedByHand();
            link_.SendJog(Axis::A, direction, jog_.JogFeedA());
        } else if (jog_.JogMode() >= 1 && jog_.JogMode() <= 3) {
            jogKeyHeld_ = true;
            activeJogKey_ = key;
            stepJogKey_ = true;
            jog_.JogSteps(jogKey.axis, jogKey.direction);
            return;
        } else {
            stepJogKey_ = false;
            state_.SetMovedByHand();
            link_.SendJog(static_cast<Axis>(jogKey.axis), direction, jog_.JogFeed(jogKey.axis));
        }
        // The continuous paths latch the key here so that its release stops the jog.
        jogKeyHeld_ = true;
        activeJogKey_ = key;
        return;
    }
}

void RemoteActions::StopKeyJog() {
    if (!stepJogKey_)
        link_.SendSimple(PacketType::StopJog);
    jogKeyHeld_ = false;
    activeJogKey_ = 0;
    stepJogKey_ = false;
}

void RemoteActions::OnRemoteKeyUp(int rawCode, const wxString& /*device*/) {
    // A release only clears what its press set: nothing is filtered here, so that a jog started
    // before the focus moved into a text field still stops when its key is let go.
    const int key = VkToWxk(rawCode);
    static constexpr BindingSlot kSlots[kActionCount] = {
        BindingSlot::StepMode, BindingSlot::GoToZero, BindingSlot::RunPause, BindingSlot::Stop,
        BindingSlot::Torch,    BindingSlot::FeedUp,   BindingSlot::FeedDown, BindingSlot::ZeroX,
        BindingSlot::ZeroY,    BindingSlot::ZeroZ,    BindingSlot::StepCont, BindingSlot::StepFine,
        BindingSlot::StepCoarse,
    };
    // Every action slot the key matches is released, so a key bound to two slots frees both.
    for (int i = 0; i < kActionCount; ++i)
        if (bindings_.Matches(kSlots[i], key))
            actionKeyHeld_[i] = false;
    if (key == lastTraceKey_)
        lastTraceKey_ = 0;
    if (jogKeyHeld_ && key == activeJogKey_)
        StopKeyJog();
}

void RemoteActions::OnFocusLost() {
    if (jogKeyHeld_)
        StopKeyJog();  // a step jog ends by itself: nothing is sent for it
    // Clearing the latches lets the next press act even though its release was never seen.
    actionKeyHeld_.fill(false);
    lastTraceKey_ = 0;
    jog_.OnJogButtonCaptureLost();
}

bool RemoteActions::OnCharHook(int keyCode, int rawCode) {
    // The capture stores the code the raw path will act on, not the toolkit's name of the key.
    const KeyCapture::HookResult capture =
        capture_.OnCharHookKey(CaptureKeyCode(keyCode, rawCode), host_.SteadyNowMs());
    if (capture.stored)
        host_.OnKeyCaptured(capture.slot, capture.code, capture.caption);
    if (capture.refused)
        view_.ShowStatus("banner.key_mixes_motion", kFieldBannerMs);
    if (capture.consumed)
        return true;

    const KeyFocus focus = host_.Focus();
    // Up and Down in a single-line field are swallowed so the toolkit does not move the focus out
    // of the field.
    if (focus == KeyFocus::SingleLineField &&
        (keyCode == WXK_UP || keyCode == WXK_DOWN || keyCode == WXK_NUMPAD_UP ||
         keyCode == WXK_NUMPAD_DOWN))
        return true;
    const bool traceMode = host_.TraceMode();
    const bool bound = bindings_.IsKeyBound(keyCode, traceMode);
    // Unbound F5, F6 and F7 call jog_.OnBtnOut for outputs 1, 2 and 3. Unbound Space outside a
    // text field goes to the pause handler.
    if (!bound) {
        switch (keyCode) {
            case WXK_F5: jog_.OnBtnOut(1); return true;
            case WXK_F6: jog_.OnBtnOut(2); return true;
            case WXK_F7: jog_.OnBtnOut(3); return true;
            case WXK_SPACE:
                if (!IsTextField(focus)) {
                    host_.OnBtnPauseClicked();
                    return true;
                }
                break;
            default: break;
        }
    }
    // The window's events for the held jog key are swallowed.
    if (jogKeyHeld_ && keyCode == activeJogKey_)
        return true;
    // A key also counts as bound when its raw code translates to a bound code, which catches keys
    // the toolkit reports under another code.
    const bool rawBound = rawCode != 0 && bindings_.IsKeyBound(VkToWxk(rawCode), traceMode);
    if (bound || rawBound)
        return !IsTextField(focus);  // its action runs from the raw path
    return false;
}
