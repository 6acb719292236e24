#pragma once

namespace sv {

class MeasurementSession;
class OperatorNotices;

// Writes the set-up record to its file ("Default.svm" in the base folder,
// made when missing). A failure is shown to the operator, naming the file,
// the reason and what to do; the record in memory stays as it is. True
// when saved.
bool SaveSetupRecord(MeasurementSession& session, OperatorNotices& notices);

}  // namespace sv
