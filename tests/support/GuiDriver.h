// Small helpers for widget tests: finding controls by name, and working a modal dialog from
// inside its own loop.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <functional>
#include <stdexcept>
#include <string>

// The control of that name and kind below `parent`, the one way the tests find controls. A
// missing one fails the test, naming the control and its kind, and throws so that the test
// stops there rather than use a null pointer.
template <class T>
T* FindControl(const QObject& parent, const QString& name) {
  if (T* control = parent.findChild<T*>(name)) return control;
  const std::string what = "no control \"" + name.toStdString() + "\" of kind " + T::staticMetaObject.className() +
                           " below " + parent.metaObject()->className() + " \"" + parent.objectName().toStdString() +
                           "\"";
  ADD_FAILURE() << what;
  throw std::runtime_error(what);
}

// Makes a call that opens a modal dialog of kind `Dialog`. Once the dialog is open, `act` works
// it and must close it; a dialog that does not open, or is left open, fails the test (the latter
// is rejected after ten seconds so the test goes on). Returns what the call returns.
template <class Dialog, class Call>
auto WhileModal(const std::function<void(Dialog&)>& act, Call&& call) {
  QTimer driver;
  driver.setSingleShot(true);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) {
      ADD_FAILURE() << "the dialog is not open";
      return;
    }
    act(*dialog);
  });
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      ADD_FAILURE() << "the dialog was left open";
      dialog->reject();
    }
  });
  driver.start(0);
  watchdog.start(10000);
  return call();
}

// Types a text into a widget key by key, as a person does; the characters need not be ASCII.
inline void TypeKeys(QWidget* widget, const QString& text) {
  for (const QChar ch : text) QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}
