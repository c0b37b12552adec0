// The merge of the window's edits with a configuration that another program changed in the
// store since the window loaded it: what changed there, and for each change made on both sides
// the choice between the window's version and the stored one. Nothing is written here: the
// caller writes the merge once the person has taken it.
#pragma once

#include <QDialog>
#include <memory>

#include "model/ConfigMerge.h"

class QComboBox;

namespace Ui {
class TMergeDlg;
}

class TMergeDlg final : public QDialog {
  Q_OBJECT

 public:
  // Shows the merge; the choices are written back into it on accept.
  TMergeDlg(ConfigMerge& merge, QWidget* parent = nullptr);
  ~TMergeDlg() override;

 public slots:
  void accept() override;

 private:
  std::unique_ptr<Ui::TMergeDlg> ui_;
  ConfigMerge& merge_;
  std::vector<QComboBox*> choices_;
};

// Shows the dialog modally. On "Объединить и сохранить" sets the choices in `merge` and returns
// true; on "Отмена" leaves it untouched and returns false.
bool ResolveConfigMerge(QWidget* parent, ConfigMerge& merge);
