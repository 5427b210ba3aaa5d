/*
 * Turns an exception caught at a handler's boundary into an error box, whether or not it derives
 * from std::exception.
 */
#include "HandlerBoundary.h"

#include "BelvaneApplication.h"

void ReportHandlerError(std::exception_ptr error) {
    try {
        std::rethrow_exception(std::move(error));
    } catch (const std::exception& known) {
        BelvaneApplication::ShowError(QString::fromUtf8(known.what()));
    } catch (...) {
        BelvaneApplication::ShowError("Unknown error");
    }
}
