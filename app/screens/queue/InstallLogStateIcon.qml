import QtQuick
import Zevurar
import Zevurar.Common
import Zevurar.Queue

// The mark of one log entry by its state, the same in the progress dialog and a job's details:
// a failure in the palette's soft danger red, never in the warning colour of things that
// merely need a look.
ZIcon {
    required property int installState

    objectName: "install_log_state_icon"
    size: 16
    text: installState === InstallState.Success ? Icons.checkCircle
        : installState === InstallState.Failure ? Icons.errorFilled
        : installState === InstallState.Cancelled ? Icons.highlightOff : Icons.moreHoriz
    color: installState === InstallState.Success ? AppColors.success
         : installState === InstallState.Failure ? AppColors.current.dangerSoft
         : installState === InstallState.Cancelled ? AppColors.textSecondary : AppColors.primary
}
