// The merge of the window's edits with a configuration that another program changed in the
// store since the window loaded it: what changed there (field by field, with who changed it and
// when), what the window changed, and for each change made on both sides the choice between the
// window's version and the stored one. Three ways out: merge and save, discard the window's edits
// and load the store (asked once more), cancel and keep editing. Nothing is written here: the
// caller writes what the person took.
//
// The same dialog settles the undo of one revision of the history, where the "window's" side is
// what the undo would write and the store's is what later writes left.
#pragma once

#include <QDialog>
#include <QString>
#include <memory>

#include "model/ConfigMerge.h"

class QComboBox;
class QTreeWidget;

namespace Ui {
class TMergeDlg;
}

enum class MergeAnswer { Merge, Discard, Cancel };

// What the dialog says, where the undo of a revision says it otherwise.
struct MergeTexts {
  QString title;
  QString intro;
  QString changes;     // the label of the store's changes
  QString ownEdits;    // the label of the window's
  QString windowSide;  // the conflicts' column and choice of the window's side
  QString storeSide;   // the same of the store's
  QString mergeButton;
  QString note;
  bool offersDiscard = true;
};
// The texts of the window's Save; `round` counts from 1 (a second round: the store moved again).
MergeTexts SaveMergeTexts(int round);

class TMergeDlg final : public QDialog {
  Q_OBJECT

 public:
  // Shows the merge; the choices are written back into it on "Объединить и сохранить".
  TMergeDlg(ConfigMerge& merge, const MergeTexts& texts, QWidget* parent = nullptr);
  ~TMergeDlg() override;

  MergeAnswer Answer() const { return answer_; }

 public slots:
  void accept() override;

 private:
  void Fill(QTreeWidget& tree, const std::vector<ConfigMerge::Change>& changes, const QString& none);
  void Discard();

  std::unique_ptr<Ui::TMergeDlg> ui_;
  ConfigMerge& merge_;
  std::vector<QComboBox*> choices_;
  MergeAnswer answer_ = MergeAnswer::Cancel;
};

// Shows the dialog modally and gives the way out the person took. On Merge the choices are set
// in `merge`; otherwise it is left untouched.
MergeAnswer ResolveConfigMerge(QWidget* parent, ConfigMerge& merge, const MergeTexts& texts);
