/*
 * Presents a marked QListWidget to assistive software as a list whose rows can be unticked, ticked
 * or mixed. UseTriStateRowsAccessible installs the factory and marks the list; when Qt asks for
 * the list's interface, the factory supplies a ListAccessible, which creates a RowAccessible when
 * a row is first asked for and remembers its id. A row object keeps an index and reads the item
 * afresh on each call, so it holds no copy of text or state. NotifyRowCheckChanged works the other
 * way and is to be called after a box has changed, so that listeners ask again.
 */
#include "RepListAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QListWidget>
#include <QPointer>
#include <map>

namespace {

constexpr const char* kTriStateRowsProperty = "varnelTriStateRows";

// One row: a list item whose check box may be unticked, ticked or grayed.
class RowAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  RowAccessible(QListWidget* list, int row) : list_(list), row_(row) {}

  QListWidget* List() const { return list_; }
  int Row() const { return row_; }

  // With five items row 4 is valid and row 5 is not. Negative rows are not tested here because
  // ListAccessible::child refuses them before making an object.
  bool isValid() const override { return list_ != nullptr && row_ < list_->count(); }
  // A row has no QObject of its own, which is why events about it name the list and a child index.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return list_ != nullptr ? list_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(list_.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  // The description says "частично" (partly) for a grayed row: the accessibility bus of this
  // toolkit passes the mixed state on when asked but sends no event when it changes, so a screen
  // reader that keeps what the events told would go on hearing "not ticked".
  QString text(QAccessible::Text kind) const override {
    const QListWidgetItem* row = Item();
    if (row == nullptr) return {};
    if (kind == QAccessible::Name) return row->text();
    if (kind == QAccessible::Description && row->checkState() == Qt::PartiallyChecked) {
      return QStringLiteral("частично");
    }
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    const QListWidgetItem* row = Item();
    if (row == nullptr) return {};
    // The item's rectangle is relative to the viewport, so the viewport and not the list must map
    // it. With the viewport at (100, 200) on the screen, a row at (0, 32) is reported at (100,
    // 232).
    const QRect place = list_->visualItemRect(row);
    return QRect(list_->viewport()->mapToGlobal(place.topLeft()), place.size());
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State state;
    const QListWidgetItem* row = Item();
    if (row == nullptr) {
      state.invalid = true;
      return state;
    }
    state.checkable = true;
    state.checked = row->checkState() == Qt::Checked;
    // A grayed row reports checked as false and mixed as true.
    state.checkStateMixed = row->checkState() == Qt::PartiallyChecked;
    state.selectable = true;
    state.focusable = true;
    state.selected = row->isSelected();
    state.focused = list_->currentItem() == row && list_->hasFocus();
    // A row scrolled out of view remains a child of the list and is merely marked invisible.
    if (!list_->viewport()->rect().intersects(list_->visualItemRect(row))) state.invisible = true;
    return state;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    // The cast must come before the conversion to void*, because the action interface is the
    // second base and lies at another address than the object's start.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  // Toggling acts as a click on the box: a ticked row is unticked, any other is ticked.
  QStringList actionNames() const override { return {toggleAction()}; }
  void doAction(const QString& name) override {
    QListWidgetItem* row = Item();
    if (row == nullptr || name != toggleAction()) return;
    // This makes the list emit itemChanged just as a click does, so a handler connected to that
    // signal also deals with ticks made by assistive software.
    row->setCheckState(row->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  // Looked up on each use rather than stored, since an item pointer would dangle once the list is
  // cleared and refilled.
  QListWidgetItem* Item() const { return isValid() ? list_->item(row_) : nullptr; }

  // Becomes null when the list is destroyed, which turns isValid() false for a row object that is
  // still held elsewhere.
  QPointer<QListWidget> list_;
  int row_;
};

// The list: its rows are its children, in order.
class ListAccessible final : public QAccessibleWidget {
 public:
  explicit ListAccessible(QListWidget* list) : QAccessibleWidget(list, QAccessible::List) {}
  ~ListAccessible() override {
    // Registered row interfaces belong to Qt's cache, which would keep them after the list's
    // interface has gone.
    for (const auto& [row, id] : rows_) QAccessible::deleteAccessibleInterface(id);
  }

  int childCount() const override { return List()->count(); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    // A row asked for again gets the object already registered; a new one each time would pile up
    // in the cache and give one row several identities.
    if (const auto known = rows_.find(index); known != rows_.end())
      return QAccessible::accessibleInterface(known->second);
    auto* row = new RowAccessible(List(), index);
    rows_[index] = QAccessible::registerAccessibleInterface(row);
    return row;
  }
  // The cast gives null for a null child or another kind of interface, and a row of a different
  // list is turned down too; both yield -1.
  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto* row = dynamic_cast<const RowAccessible*>(child);
    return row != nullptr && row->List() == List() ? row->Row() : -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const QModelIndex index = List()->indexAt(List()->viewport()->mapFromGlobal(QPoint(x, y)));
    // A point beside or below the rows has no valid index and so no child.
    return index.isValid() ? child(index.row()) : nullptr;
  }

 private:
  QListWidget* List() const { return static_cast<QListWidget*>(widget()); }

  // Row index to registered id; mutable because child() is const yet fills it on demand.
  mutable std::map<int, QAccessible::Id> rows_;
};

// Returning null for an unmarked list or another object lets Qt go on to its other factories, so
// such widgets keep their usual interface.
QAccessibleInterface* TriStateListFactory(const QString&, QObject* object) {
  auto* list = qobject_cast<QListWidget*>(object);
  if (list != nullptr && list->property(kTriStateRowsProperty).toBool()) return new ListAccessible(list);
  return nullptr;
}

}  // namespace

void UseTriStateRowsAccessible(QListWidget& list) {
  // The static is initialised once, so further lists do not install the factory again. The comma
  // expression supplies a value because installFactory returns none.
  static const bool installed = (QAccessible::installFactory(&TriStateListFactory), true);
  static_cast<void>(installed);
  // Set this before anything asks for the list's interface: Qt keeps the first one it makes, and a
  // later mark would not replace it.
  list.setProperty(kTriStateRowsProperty, true);
}

void NotifyRowCheckChanged(QListWidget& list, int row) {
  if (!QAccessible::isActive()) return;
  // In this event a set flag means that the state has changed, not that it is now on, so both are
  // true even when a box was unticked.
  QAccessible::State changed;
  changed.checked = true;
  changed.checkStateMixed = true;
  QAccessibleStateChangeEvent event(&list, changed);
  // The child number is the row itself, matching the index that ListAccessible::child takes.
  event.setChild(row);
  QAccessible::updateAccessibility(&event);
  // The description follows the mixed state (see RowAccessible::text).
  QAccessibleEvent description(&list, QAccessible::DescriptionChanged);
  description.setChild(row);
  QAccessible::updateAccessibility(&description);
}
