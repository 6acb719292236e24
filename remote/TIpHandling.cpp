/*
 * Keeps the address list from TIPHelper together with a selection flag per entry. An entry's id is
 * its position in the list, so ids and mask bits hold only until FillNetList rebuilds the list,
 * which also drops the selections.
 */
#include "remote/TIpHandling.h"

namespace sv {

TIpHandling::TIpHandling() {
  FillNetList();
}

TIpHandling::TIpHandling(TANetInfo list) : netInfoList_(std::move(list)) {
  for (TnetInfo& n : netInfoList_) n.selected = false;
}

bool TIpHandling::FillNetList() {
  TIPHelper helper;
  const bool ok = helper.SetNetInfo(netInfoList_);
  return ok && !netInfoList_.empty();
}

int TIpHandling::GetNumIps() const {
  return static_cast<int>(netInfoList_.size());
}

std::string TIpHandling::GetIp(int id) const {
  return Valid(id) ? netInfoList_[id].ipV4 : "";
}

std::string TIpHandling::GetInfo(int id) const {
  return Valid(id) ? netInfoList_[id].info : "Invalid Id: " + std::to_string(id);
}

bool TIpHandling::SetIpState(int id, bool useIt) {
  if (!Valid(id)) return false;
  netInfoList_[id].selected = useIt;
  return true;
}

bool TIpHandling::GetIpState(int id) const {
  return Valid(id) && netInfoList_[id].selected;
}

int TIpHandling::GetNumActive() const {
  int n = 0;
  for (const TnetInfo& e : netInfoList_) n += e.selected ? 1 : 0;
  return n;
}

bool TIpHandling::IsUseIp() const {
  return GetNumActive() > 0;
}

// Positions 32 apart share a bit: with entries 0 and 33 selected the mask is 3.
std::int32_t TIpHandling::GetUseState() const {
  std::uint32_t mask = 0;
  for (int i = 0; i < GetNumIps(); ++i)
    if (netInfoList_[i].selected) mask |= std::uint32_t{1} << (i % 32);
  return static_cast<std::int32_t>(mask);
}

// A mask of 3 selects entries 0 and 1, and in a longer list also 32 and 33.
bool TIpHandling::SetUseState(std::int32_t newState) {
  const auto mask = static_cast<std::uint32_t>(newState);
  for (int i = 0; i < GetNumIps(); ++i) netInfoList_[i].selected = (mask >> (i % 32)) & 1u;
  return !netInfoList_.empty();
}

}  // namespace sv
