/*
 * Finds the data and documents folders through Qt's standard paths, giving nothing when Qt names
 * none, and the program folder from the running executable.
 */
#include "platform/qt/QtFolderProvider.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QString>

#include <system_error>

namespace sv {
namespace {

std::optional<std::filesystem::path> Location(QStandardPaths::StandardLocation where) {
  const QString path = QStandardPaths::writableLocation(where);
  if (path.isEmpty()) return std::nullopt;
  return std::filesystem::path(path.toStdString());
}

}  // namespace

std::optional<std::filesystem::path> QtFolderProvider::AppDataFolder() const {
  // What AppDataLocation gives with the program's organisation and
  // application names, also in a tool that has not set them.
  auto base = Location(QStandardPaths::GenericDataLocation);
  if (!base) return std::nullopt;
  return *base / "Orvant Soft" / "Sonvera2019";
}

std::optional<std::filesystem::path> QtFolderProvider::DocumentsFolder() const {
  return Location(QStandardPaths::DocumentsLocation);
}

std::filesystem::path QtFolderProvider::ProgramFolder() const {
  // applicationDirPath needs an application object; a tool without one reads the Linux link to its
  // own executable instead.
  if (QCoreApplication::instance())
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString());
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // An unreadable link falls back to the working directory. The error-code overloads keep both
  // calls from throwing filesystem errors.
  return ec ? std::filesystem::current_path(ec) : exe.parent_path();
}

}  // namespace sv
