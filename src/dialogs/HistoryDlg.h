// The history of the configuration in the window: the revisions kept (time in local time, who,
// through what, what changed in one line), what the one selected changed field by field, and the
// two ways back: "Вернуть к этой ревизии" (the configuration as it stood after it) and "Отменить
// эту ревизию" (just what it did undone, merged onto what is stored now, its conflicts asked as
// in the merge dialog). Each is confirmed and written through the model's one write path.
#pragma once

#include <QDialog>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/ConfigHistory.h"
#include "model/ConfigWrite.h"

class MachineRoot;
class Registry;

namespace Ui {
class THistoryDlg;
}

// What the dialog works on: the window's store, who writes, where the server is told.
struct HistoryContext {
  Registry* store = nullptr;
  ChangeSource source;
  const MachineRoot* root = nullptr;
  bool windowHasEdits = false;  // a write replaces the window's unsaved edits: the question says so
};

class THistoryDlg final : public QDialog {
  Q_OBJECT

 public:
  explicit THistoryDlg(const HistoryContext& context, QWidget* parent = nullptr);
  ~THistoryDlg() override;

  // Whether a restore or an undo wrote something.
  bool Wrote() const { return wrote_; }
  // After a write that could not tell the server: the message.
  const std::optional<std::string>& ServerNotTold() const { return serverNotTold_; }

 private:
  void Reload();
  void ShowSelected();
  void RestoreClick();
  void UndoClick();
  // The revision selected, or nothing.
  std::optional<RevisionInfo> Selected() const;
  bool Confirm(const QString& question);
  void Written(const WriteOutcome& outcome);

  std::unique_ptr<Ui::THistoryDlg> ui_;
  HistoryContext context_;
  std::vector<RevisionInfo> revisions_;  // newest first, as listed
  bool wrote_ = false;
  std::optional<std::string> serverNotTold_;
};

// Shows the history modally; whether anything was written.
bool ShowConfigHistory(QWidget* parent, const HistoryContext& context);
