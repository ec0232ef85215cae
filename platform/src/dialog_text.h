/*
 * The dialog's 8-bit texts and the toolkit's Unicode strings.
 *
 * Texts are read in the user's locale. Bytes that are not valid there are
 * still shown: each such byte stands for the Latin-1 character of its value,
 * so a file name in another code page is readable rather than dropped.
 */
#ifndef TARNO_PLATFORM_DIALOG_TEXT_H
#define TARNO_PLATFORM_DIALOG_TEXT_H

#include <QString>
#include <string>

QString TextFromLocal(const char *text);
std::string TextToLocal(const QString &text);

#endif
