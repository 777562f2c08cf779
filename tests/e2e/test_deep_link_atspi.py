#!/usr/bin/python3
"""Hands the running program a link from the browser as the desktop does: a second launch with
the link as its argument, which passes it to the running window and ends. The window asks
before it installs anything for a link, naming the project; cancelling runs nothing.

    test_deep_link_atspi.py APP DEMO_PLATFORM BROWSER_SCRIPT

The app is aimed at the demo platform through a workspace context file."""
import subprocess
import sys

import pyatspi

from atspi_app import (aim_at_demo_backend, app_environment, demo_platform, fail, find, install_test_browser, press,
                       running_app, sign_in, wait_for)

PROJECT = "Polarstern"
LINK = "wendmark://install-tools?projectId=prj-polarstern&organizationSlug=nordlicht-labs"
CONFIRM_TITLE = f"Install tools for {PROJECT}?"
CONFIRM_BODY_START = f"A link wants to install these tools for {PROJECT}: "


def main():
    app_executable, demo_executable, browser = sys.argv[1:4]
    with demo_platform(demo_executable) as values:
        aim_at_demo_backend(values)
        install_test_browser(browser)
        environment = app_environment(browser)

        with running_app([app_executable], environment) as (app, application):
            sign_in(app, application)
            tree = lambda: application  # noqa: E731
            wait_for(f"the card of {PROJECT}", lambda: find(application, pyatspi.ROLE_PUSH_BUTTON, f"More {PROJECT}"),
                     tree=tree)

            second = subprocess.run([app_executable, LINK], env=environment, timeout=60)
            if second.returncode != 0:
                fail(f"the second launch ended with {second.returncode}, not by handing its link over")
            if app.poll() is not None:
                fail(f"the running app ended with {app.returncode}")
            print("PASS: the second launch handed its link to the running app and ended")

            dialog = wait_for("the link's confirmation", lambda: find(application, pyatspi.ROLE_DIALOG, CONFIRM_TITLE),
                              tree=tree)
            body = dialog.description
            if not body.startswith(CONFIRM_BODY_START) or body == CONFIRM_BODY_START:
                fail(f"the confirmation does not name the project and its tools: '{body}'")
            print(f"PASS: the link asks first: {body}")

            press(wait_for("the confirmation's Cancel", lambda: find(dialog, pyatspi.ROLE_PUSH_BUTTON, "Cancel"),
                           tree=tree))
            wait_for("the confirmation to close",
                     lambda: find(application, pyatspi.ROLE_DIALOG, CONFIRM_TITLE) is None, tree=tree)
            print("PASS: cancelling the confirmation closes it")


if __name__ == "__main__":
    main()
