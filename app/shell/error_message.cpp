/*
 * Rethrows the stored exception to choose its text by type; a null pointer gives an empty string,
 * not an error.
 */
#include "shell/error_message.h"

#include "models/backend_request_exception.h"

QString errorMessageOf(std::exception_ptr error) {
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const BackendRequestException& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}
