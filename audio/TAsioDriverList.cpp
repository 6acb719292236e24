/*
 * Asks each non-null provider in turn for its drivers and remembers, beside every kept entry,
 * which provider must create it. An index from Find() holds until the next Build().
 */
#include "audio/TAsioDriverList.h"

#include "audio/JackAsioDriver.h"

namespace sv {

TAsioDriverList::TAsioDriverList(std::vector<AsioDriverProvider*> providers)
    : providers_(std::move(providers)) {}

void TAsioDriverList::Build() {
  entries_.clear();
  owners_.clear();
  for (AsioDriverProvider* p : providers_) {
    if (p == nullptr) continue;
    for (TAsioDriverEntry e : p->Installed()) {
      if (!p->Usable(e)) continue;
      // Usable() has judged the uncut name; Find() and Create() work with the cut one.
      if (e.name.size() > kAsioDriverNameMax) e.name.resize(kAsioDriverNameMax);
      entries_.push_back(std::move(e));
      owners_.push_back(p);
    }
  }
}

int TAsioDriverList::Find(const std::string& name) const {
  int found = -1;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    // No break here: with equal names at 0 and 2 the result is 2.
    if (entries_[i].name == name) found = static_cast<int>(i);
  }
  return found;
}

std::unique_ptr<AsioDriver> TAsioDriverList::CreateDriver(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) return nullptr;
  return owners_[index]->Create(entries_[index]);
}

std::vector<AsioDriverProvider*> SystemAsioDriverProviders() {
  static JackAsioDriverProvider jack;
  return {&jack};
}

}  // namespace sv
