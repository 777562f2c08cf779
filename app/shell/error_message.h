#pragma once

#include <QString>
#include <exception>

// The text of an error caught as an exception pointer (the message of the app's exceptions).
QString errorMessageOf(std::exception_ptr error);
