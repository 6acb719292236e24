#pragma once

#include <memory>
#include <string>
#include <vector>

#include "audio/AsioDriver.h"

namespace sv {

// One usable driver as the device dialog lists it.
struct TAsioDriverEntry {
  std::string clsid;  // the provider's identifier of the driver ("jack:svtest")
  std::string name;   // shown to the operator and stored as `ASIODeviceName`
  std::string path;   // what backs the driver (a server socket, a test script)
};

// A family of drivers (JACK servers, test drivers). Installed() lists every
// driver the provider knows of, usable or not, in a stable order; the list
// keeps those that Usable() confirms.
class AsioDriverProvider {
 public:
  virtual ~AsioDriverProvider() = default;
  virtual std::vector<TAsioDriverEntry> Installed() = 0;
  virtual bool Usable(const TAsioDriverEntry& entry) = 0;
  // A new, not yet initialised driver; nullptr when it cannot be created.
  virtual std::unique_ptr<AsioDriver> Create(const TAsioDriverEntry& entry) = 0;
};

// Driver names longer than this are cut.
inline constexpr std::size_t kAsioDriverNameMax = 512;

// The usable drivers of the given providers, in provider order, read anew by
// Build(). The providers must outlive the list.
class TAsioDriverList {
 public:
  explicit TAsioDriverList(std::vector<AsioDriverProvider*> providers);

  void Build();
  const std::vector<TAsioDriverEntry>& Entries() const { return entries_; }
  // Index of the last entry of that name, or -1.
  int Find(const std::string& name) const;
  std::unique_ptr<AsioDriver> CreateDriver(int index) const;

 private:
  std::vector<AsioDriverProvider*> providers_;
  std::vector<TAsioDriverEntry> entries_;
  std::vector<AsioDriverProvider*> owners_;
};

// The providers of this build that find real devices (the JACK servers).
std::vector<AsioDriverProvider*> SystemAsioDriverProviders();

}  // namespace sv
