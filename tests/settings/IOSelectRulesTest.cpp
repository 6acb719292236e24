#include "settings/IOSelectRules.h"

#include <gtest/gtest.h>

#include "texts/LangText.h"

namespace sv {
namespace {

TextLookup English() {
  return [](int row) { return GetLangText(row, kLangEnglish); };
}

std::vector<AudioDeviceInfo> Waves() {
  // Numbers are positions in the whole device list; device 1 did not accept the format.
  return {{0, "hw:0", "Card 0", 2}, {2, "svfile32", "File", 2}, {3, "pulse", "Pulse", 2}};
}

TEST(IOSelectLists, WaveAndAsioListsPreselectOrFallBack) {
  struct Case {
    const char* what;
    bool asio;
    int preselect;
    int wantSelectedNumber;
  };
  const Case cases[] = {
      {"wave: stored device listed", false, 2, 2},
      {"wave: stored device not accepting the format", false, 1, 0},
      {"wave: none stored, no default listed", false, -1, 0},
      {"asio: stored channel", true, 2, 2},
      {"asio: channel beyond the driver's", true, 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const IOList l =
        c.asio ? MakeAsioChannelList({"system:capture_1", "system:capture_2", "system:capture_3"},
                                     c.preselect, English())
               : MakeWaveList(Waves(), c.preselect, English());
    ASSERT_NE(l.Selected(), nullptr);
    EXPECT_EQ(l.Selected()->number, c.wantSelectedNumber);
    EXPECT_TRUE(l.enabled);
    EXPECT_TRUE(l.HasNumberedChoice());
  }
}

TEST(IOSelectLists, WaveListWithoutAStoredDeviceStartsOnTheSystemDefault) {
  // "null" comes first in ALSA's hints; nobody wants to measure it.
  const std::vector<AudioDeviceInfo> alsa = {
      {0, "null", "null - Discard all samples", 2}, {1, "default", "default - Pulse", 2},
      {2, "hw:0", "Card 0", 2}};
  EXPECT_EQ(MakeWaveList(alsa, -1, English(), "default").Selected()->id, "default");
  EXPECT_EQ(MakeWaveList(alsa, 2, English(), "default").Selected()->id, "hw:0");
  EXPECT_EQ(MakeWaveList(alsa, 7, English(), "default").Selected()->id, "default");
  EXPECT_EQ(MakeWaveList(alsa, -1, English(), "pulse").Selected()->id, "null");
}

TEST(IOSelectLists, NamedDevicesThatAppearAreAdded) {
  // The dialog opened while no JACK server ran: the row-491 entry only.
  IOList l;
  l.entries.push_back({"Device not connected", -1, {}});
  l.selected = 0;
  l.enabled = false;
  EXPECT_FALSE(MergeNamedDevices(l, {}, English()));
  EXPECT_TRUE(MergeNamedDevices(l, {"JACK (default)"}, English()));
  ASSERT_EQ(l.entries.size(), 1u);
  EXPECT_EQ(l.entries[0].text, "JACK (default)");
  EXPECT_TRUE(l.enabled);
  EXPECT_TRUE(l.HasIdChoice());
  // A second server is added behind; the first that stops is marked gone
  // and keeps its place and the selection.
  EXPECT_TRUE(MergeNamedDevices(l, {"JACK (live)"}, English()));
  ASSERT_EQ(l.entries.size(), 2u);
  EXPECT_EQ(l.entries[0].text, "JACK (default) (Device not connected)");
  EXPECT_EQ(l.entries[1].id, "JACK (live)");
  EXPECT_EQ(l.selected, 0);
  EXPECT_FALSE(l.HasIdChoice());
  EXPECT_TRUE(MergeNamedDevices(l, {"JACK (default)", "JACK (live)"}, English()));
  EXPECT_EQ(l.entries[0].text, "JACK (default)");
  EXPECT_TRUE(l.HasIdChoice());
  EXPECT_FALSE(MergeNamedDevices(l, {"JACK (default)", "JACK (live)"}, English()));
}

TEST(IOSelectLists, NoDeviceShowsNotConnectedDisabled) {
  for (const IOList& l : {MakeWaveList({}, 0, English()), MakeAsioChannelList({}, 0, English())}) {
    ASSERT_EQ(l.entries.size(), 1u);
    EXPECT_EQ(l.entries[0].text, "Device not connected");
    EXPECT_EQ(l.entries[0].number, -1);
    EXPECT_FALSE(l.enabled);
    EXPECT_FALSE(l.HasNumberedChoice());
  }
}

TEST(IOSelectLists, CoreAudioListFiltersMonoWithTwoMicsAndPreselects) {
  TDeviceInfo mono{"Mono Mic", "mic.mono", false, false, false, false, false, true};
  TDeviceInfo stereo{"Line In", "line.in"};
  TDeviceInfo monitor{"Monitor of Sink", "svtest.monitor"};
  const std::vector<TDeviceInfo> eps = {mono, stereo, monitor};

  struct Case {
    const char* what;
    bool twoMics;
    std::string stored, def;
    std::size_t wantCount;
    std::string wantId;
  };
  const Case cases[] = {
      {"stored wins, case-insensitive", false, "SVTEST.MONITOR", "line.in", 3, "svtest.monitor"},
      {"unknown stored: the default", false, "gone", "line.in", 3, "line.in"},
      {"neither: the first", false, "", "", 3, "mic.mono"},
      {"two mics: no mono endpoint", true, "mic.mono", "", 2, "line.in"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const IOList l = MakeWasList(eps, true, c.twoMics, c.stored, c.def);
    EXPECT_EQ(l.entries.size(), c.wantCount);
    ASSERT_NE(l.Selected(), nullptr);
    EXPECT_EQ(l.Selected()->id, c.wantId);
    EXPECT_TRUE(l.enabled);
  }
  // Render lists keep mono endpoints; one entry alone leaves nothing to choose.
  EXPECT_EQ(MakeWasList({mono}, false, true, "", "").entries.size(), 1u);
  EXPECT_FALSE(MakeWasList({mono}, false, true, "", "").enabled);
  const IOList none = MakeWasList({}, true, false, "x", "y");
  EXPECT_EQ(none.Selected(), nullptr);
  EXPECT_FALSE(none.HasIdChoice());
}

TEST(IOSelectLists, AssignmentItemsFollowTheNumberOfMicrophones) {
  EXPECT_EQ(AssignmentItems(true, English()),
            (std::vector<std::string>{"Left: Measurement (M), Right: Reference (R)",
                                      "Left: Reference (R), Right: Measurement (M)"}));
  EXPECT_EQ(AssignmentItems(false, English()),
            (std::vector<std::string>{"Left input channel", "Right input channel"}));
  EXPECT_EQ(AssignmentIndex(true), 0);
  EXPECT_TRUE(KanalOfIndex(0));
  EXPECT_FALSE(KanalOfIndex(1));
}

TEST(IOSelectLists, VanishedDeviceIsMarkedGoneAndComesBack) {
  IOList l = MakeWaveList(Waves(), 2, English());
  EXPECT_TRUE(MarkGone(l, {"hw:0", "pulse"}, English()));
  EXPECT_TRUE(l.entries[1].gone);
  EXPECT_EQ(l.entries[1].text, "File (Device not connected)");
  EXPECT_FALSE(l.HasNumberedChoice());  // the selected one went
  EXPECT_FALSE(MarkGone(l, {"hw:0", "pulse"}, English()));
  EXPECT_TRUE(MarkGone(l, {"hw:0", "pulse", "svfile32"}, English()));
  EXPECT_EQ(l.entries[1].text, "File");
  EXPECT_TRUE(l.HasNumberedChoice());
  // The "not connected" entry has no device behind it to lose.
  IOList empty = MakeWaveList({}, 0, English());
  EXPECT_FALSE(MarkGone(empty, {}, English()));
}

TEST(IOSelectLists, CapabilityLine) {
  TDeviceInfo d;
  d.can16 = true;
  d.can32 = true;
  d.can48 = true;
  EXPECT_EQ(WasCapabilityLine(d, English()),
            "Resolution: 16 Bits per sample, Samplerate: 48k samples/s");
  d.can16 = false;
  d.can48 = false;
  d.can441 = true;
  d.IsMono = true;
  EXPECT_EQ(WasCapabilityLine(d, English()),
            "Resolution: 32 Bits per sample, Samplerate: 44,1k samples/s, mono");
}

TEST(IOSelectView, ControlsAndOkFollowTheChoice) {
  struct Case {
    const char* what;
    IOSelectState s;
    bool ok, highRes, secondInput, wasAssign, wasOffered;
    int asioCaption;
  };
  auto st = [](int mode) {
    IOSelectState s;
    s.mode = mode;
    s.wasInitialised = true;
    return s;
  };
  IOSelectState waveOk = st(0);
  waveOk.validWave = true;
  IOSelectState waveNoExt = waveOk;
  waveNoExt.soundExt = false;
  IOSelectState asioOne = st(1);
  asioOne.asioIn = 0;
  asioOne.asioOut = 1;
  IOSelectState asioNoOut = asioOne;
  asioNoOut.asioOut = -1;
  IOSelectState asioTwoSame = asioOne;
  asioTwoSame.twoMics = true;
  asioTwoSame.asioInV = 0;
  IOSelectState asioTwo = asioTwoSame;
  asioTwo.asioInV = 1;
  IOSelectState wasMono = st(2);
  wasMono.wasInSelected = true;
  wasMono.wasInMono = true;
  IOSelectState wasNone = st(2);
  IOSelectState noWas = waveOk;
  noWas.wasInitialised = false;
  const Case cases[] = {
      {"wave without a usable input", st(0), false, true, false, true, true, 342},
      {"wave with an input", waveOk, true, true, false, true, true, 342},
      {"plain wave format: no high resolution", waveNoExt, true, false, false, true, true, 342},
      {"asio one mic", asioOne, true, true, false, true, true, 342},
      {"asio without output", asioNoOut, false, true, false, true, true, 342},
      {"asio two mics on one channel", asioTwoSame, false, true, true, true, true, 336},
      {"asio two mics on two channels", asioTwo, true, true, true, true, true, 336},
      {"core audio mono endpoint", wasMono, true, true, false, false, true, 342},
      {"core audio without endpoint", wasNone, false, true, false, true, true, 342},
      {"core audio not initialised", noWas, true, true, false, true, false, 342},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const IOSelectView v = EvaluateIOSelect(c.s);
    EXPECT_EQ(v.okVisible, c.ok);
    EXPECT_EQ(v.highResEnabled, c.highRes);
    EXPECT_EQ(v.asioSecondInputVisible, c.secondInput);
    EXPECT_EQ(v.wasAssignmentVisible, c.wasAssign);
    EXPECT_EQ(v.wasModeOffered, c.wasOffered);
    EXPECT_EQ(v.asioInputCaptionRow, c.asioCaption);
    EXPECT_EQ(v.waveGroupVisible, c.s.mode == 0);
    EXPECT_EQ(v.asioGroupVisible, c.s.mode == 1);
    EXPECT_EQ(v.wasGroupVisible, c.s.mode == 2 && c.s.wasInitialised);
  }
}

TEST(IOSelectApply, OkCopiesTheChoice) {
  IOSelectChoice c;
  c.mode = kModeAsio;
  c.HighRes = false;
  c.SoundEXT = false;
  c.wasExclusive = false;
  c.waveIn = 3;
  c.waveOut = -1;
  c.asioDevice = "JACK (svtest)";
  c.asioIn = 1;
  c.asioInV = 0;
  c.asioOut = 1;
  c.kanal = true;
  c.wasKanal = true;
  c.wasIn = "a.monitor";
  c.wasOut = "a";
  AudioSettings s;
  s.wasIn = "old";
  EXPECT_FALSE(ApplyIOSelectOk(c, true, s, English()).has_value());
  EXPECT_EQ(s.IOMode, kModeAsio);
  EXPECT_FALSE(s.HighRes);
  EXPECT_FALSE(s.isExt);
  EXPECT_FALSE(s.wasExclusive);
  EXPECT_EQ(s.waveID, 3);
  EXPECT_EQ(s.waveOutID, -1);
  EXPECT_EQ(s.ASIODeviceName, "JACK (svtest)");
  EXPECT_EQ(s.ASIOInputID, 1);
  EXPECT_EQ(s.ASIOInputIDV, 0);
  EXPECT_EQ(s.ASIOOutputID, 1);
  EXPECT_TRUE(s.Kanal);
  EXPECT_TRUE(s.WasKanal);
  EXPECT_EQ(s.wasIn, "old");  // only core-audio mode takes the endpoints

  c.mode = kModeWasapi;
  c.waveIn = -1;
  AudioSettings w;
  EXPECT_FALSE(ApplyIOSelectOk(c, false, w, English()).has_value());
  EXPECT_EQ(w.wasIn, "a.monitor");
  EXPECT_EQ(w.wasOut, "a");
  EXPECT_EQ(w.waveID, 0);  // an empty wave list gives device 0
}

TEST(IOSelectApply, IncompleteChoicesFallBack) {
  struct Case {
    const char* what;
    int mode;
    std::string device;
    int in, inV, out;
    bool twoMics;
    std::string wasIn;
    int wantMode;
    bool wantNotice;
  };
  const Case cases[] = {
      {"asio without output", 1, "JACK (a)", 0, 0, -1, false, "", 0, true},
      {"asio without device", 1, "", 0, 0, 0, false, "", 0, true},
      {"asio, two mics, no second input", 1, "JACK (a)", 0, -1, 0, true, "", 0, true},
      {"asio, one mic, no second input needed", 1, "JACK (a)", 0, -1, 0, false, "", 1, false},
      {"core audio without capture endpoint", 2, "", -1, -1, -1, false, "", -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IOSelectChoice ch;
    ch.mode = c.mode;
    ch.asioDevice = c.device;
    ch.asioIn = c.in;
    ch.asioInV = c.inV;
    ch.asioOut = c.out;
    ch.wasIn = c.wasIn;
    ch.wasOut = "sink";
    ch.waveIn = 2;
    AudioSettings s;
    s.ASIODeviceName = "before";
    s.wasIn = "before.monitor";
    s.wasOut = "before";
    const auto n = ApplyIOSelectOk(ch, c.twoMics, s, English());
    EXPECT_EQ(s.IOMode, c.wantMode);
    EXPECT_EQ(n.has_value(), c.wantNotice);
    if (c.wantNotice) {
      EXPECT_EQ(n->caption, c.device);
      EXPECT_EQ(n->text,
                "Unable to access the selected ASIO device.\r\n\r\nReset to the windows default "
                "audio setting.");
      EXPECT_EQ(s.ASIODeviceName, "");
      EXPECT_EQ(s.ASIOInputID, -1);
      EXPECT_EQ(s.ASIOOutputID, -1);
      EXPECT_EQ(s.waveID, 0);
    }
    if (c.mode == 2) {
      EXPECT_EQ(s.wasIn, "");
      EXPECT_EQ(s.wasOut, "");
    }
  }
}

TEST(IOSelectApply, CancelMendsTheWaveDeviceOrWarns) {
  AudioSettings s;
  s.waveID = 5;
  EXPECT_FALSE(ApplyIOSelectCancel(3, s, English()).has_value());
  EXPECT_EQ(s.waveID, 0);
  s.waveID = 2;
  EXPECT_FALSE(ApplyIOSelectCancel(3, s, English()).has_value());
  EXPECT_EQ(s.waveID, 2);
  const auto n = ApplyIOSelectCancel(0, s, English());
  ASSERT_TRUE(n.has_value());
  EXPECT_EQ(n->kind, NoticeKind::Warning);
  EXPECT_EQ(n->caption, "Select the Audio Device");
  EXPECT_EQ(n->text, "No valid audio device found");
}

}  // namespace
}  // namespace sv
