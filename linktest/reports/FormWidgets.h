#pragma once
// Small makers for the controls of the link-test program's forms: each control is made with its
// caption and the name the form gives it (its object name, by which tests and the form find it), and
// labels show their text as plain text, never as rich text.
//
//   QCheckBox* box = linktest::forms::check(frame, "chkMultiReports", "Allow multiple report sets");
//   QLabel* note = linktest::forms::label(frame, nullptr, "No 'can't check' messages for:");
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace linktest::forms {

template <typename W> W* named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

inline QCheckBox* check(QWidget* parent, const char* name, const char* text)
{
    return named(new QCheckBox(QString::fromUtf8(text), parent), name);
}

inline QRadioButton* radio(QWidget* parent, const char* name, const char* text)
{
    return named(new QRadioButton(QString::fromUtf8(text), parent), name);
}

inline QPushButton* button(QWidget* parent, const char* name, const char* text)
{
    return named(new QPushButton(QString::fromUtf8(text), parent), name);
}

// `name` may be null: a label the form never looks up.
inline QLabel* label(QWidget* parent, const char* name, const char* text)
{
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setTextFormat(Qt::PlainText);
    if (name)
        l->setObjectName(QString::fromLatin1(name));
    return l;
}

inline QGroupBox* frame(QWidget* parent, const char* text)
{
    return new QGroupBox(QString::fromUtf8(text), parent);
}

} // namespace linktest::forms
