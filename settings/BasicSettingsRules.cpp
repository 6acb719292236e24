#include "settings/BasicSettingsRules.h"

#include "data/TDaten.h"

namespace sv {

void BasicSettingsModel::SetMikroanzahl(int neueMikroAnzahl, bool userSelectEnabled) {
  if (neueMikroAnzahl != 1 && neueMikroAnzahl != 2) return;
  mAnzahl = neueMikroAnzahl;
  vuEnabled_ = mAnzahl == 2;
  micEnabled_ = userSelectEnabled;
}

void BasicSettingsModel::ClickMicItem(int item) {
  if (item == 1) {
    mAnzahl = 2;
    vuEnabled_ = true;
  } else if (item == 0) {
    mAnzahl = 1;
    vuEnabled_ = false;
  }
}

void BasicSettingsModel::ClickVuItem(int item) {
  switch (item) {
    case 0:
      vuMode = 2;
      break;
    case 1:
      vuMode = 1;
      break;
    case 2:
      vuMode = 3;
      break;
    default:
      break;
  }
}

int BasicSettingsModel::VuItem() const {
  switch (vuMode) {
    case 2:
      return 0;
    case 1:
      return 1;
    case 3:
      return 2;
    default:
      return -1;
  }
}

BasicSettingsOutcome ApplyBasicSettings(const BasicSettingsChange& in, OperatorNotices& notices,
                                        TDaten& setup, const TextLookup& text) {
  auto row = [&](int r) { return text ? text(r) : std::string(); };
  BasicSettingsOutcome out;
  out.vuAssign = in.oldVuAssign;
  if (in.newVuAssign != in.oldVuAssign) {
    out.vuChanged = true;
    out.vuAssign = in.newVuAssign;
  }
  const bool wantTwo = in.newCount == 2;
  bool two = in.oldTwoMics;
  if (wantTwo != in.oldTwoMics) {
    if (!in.confirmedBefore) {
      two = wantTwo;
    } else if (notices.Ask(NoticeKind::Question, row(187), row(wantTwo ? 186 : 188),
                           AnswerChoice::YesNo, Answer::Yes) == Answer::Yes) {
      two = wantTwo;
      if (wantTwo) {
        setup.SetCalTimeVor(0);
        setup.SetCalTimeNach(0);
        setup.SetCalArt(-1);
      }
      setup.SetKorrArt(-1);
      setup.SetKorrTime(0);
      out.setupCleared = true;
    }
  }
  out.useTwoMics = two;
  out.channelModeArg = two ? 3 : 1;
  out.storeCount = two != in.oldTwoMics || !in.confirmedBefore;
  return out;
}

}  // namespace sv
