#pragma once

// Shared by the settings dialogs' widget tests: the program started on
// temporary folders and a settings file of its own, and a way to act on a
// modal dialog while it runs.

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "app/ui/TSvProMaster.h"
#include "platform/qt/QtSettingsStore.h"
#include "tests/settings_ui/ModalWait.h"
#include "tests/support/TempDir.h"
#include "texts/LangText.h"

namespace sv::test {

class RigFolders final : public FolderProvider {
 public:
  explicit RigFolders(const std::filesystem::path& root) : root_(root) {}
  std::optional<std::filesystem::path> AppDataFolder() const override { return root_ / "data"; }
  std::optional<std::filesystem::path> DocumentsFolder() const override { return root_ / "docs"; }
  std::filesystem::path ProgramFolder() const override { return root_ / "prog"; }

 private:
  std::filesystem::path root_;
};

// The main window with every question answered and every notice kept.
class RigWindow final : public TSvProMaster {
 public:
  void Notify(NoticeKind, const std::string& caption, const std::string& text) override {
    notices.push_back(caption + "|" + text);
  }
  Answer Ask(NoticeKind, const std::string&, const std::string&, AnswerChoice, Answer) override {
    return Answer::Yes;
  }
  std::vector<std::string> notices;
};

class ProgramRig : public ::testing::Test {
 protected:
  ProgramRig() : folders_(dir_.path()) {
    SetCurrentLanguage(kLangEnglish);
    std::filesystem::create_directories(dir_ / "data/Sonvera_2019/Sonvera_2019");
    store_ = std::make_unique<QtSettingsStore>(SettingsFile().string());
    store_->WriteBool(kSettingsKey, "GrundEinstellung", true);
    // A device chosen (ALSA's first), so that no audio set-up opens at the start.
    store_->WriteInteger(kSettingsKey, "WaveID", 0);
    store_->WriteInteger(kSettingsKey, "UseIps", 0);
    store_->Flush();
  }
  ~ProgramRig() override { Stop(); }

  std::filesystem::path SettingsFile() const { return dir_ / "settings.ini"; }
  std::filesystem::path SetupFile() const {
    return dir_ / "data/Sonvera_2019/Sonvera_2019/Default.svm";
  }

  void Start() {
    w = std::make_unique<RigWindow>();
    TSvProMaster::StartParts p;
    p.store = store_.get();
    p.folders = &folders_;
    p.engineThreads = false;
    ASSERT_TRUE(w->Start(p));
    // Everything the start wrote is in the file before a test compares it.
    w->Session()->SaveOptions();
    store_->Flush();
  }
  // Ends the program as the operator does (its settings are written) and
  // opens the settings file afresh, as the next start would.
  void Stop() {
    if (!w) return;
    w->close();
    w.reset();
    store_.reset();
    store_ = std::make_unique<QtSettingsStore>(SettingsFile().string());
  }

  TempDir dir_;
  RigFolders folders_;
  std::unique_ptr<QtSettingsStore> store_;
  std::unique_ptr<RigWindow> w;
};

}  // namespace sv::test
