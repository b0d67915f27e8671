// The main window's state after a run of actions, from the start state unless given another.
import {
  initialMainWindowState,
  mainWindowReducer,
  type MainWindowAction,
  type MainWindowState,
} from '../mainWindow/windowState';

export const runActions = (
  actions: MainWindowAction[],
  from: MainWindowState = initialMainWindowState(),
): MainWindowState => actions.reduce(mainWindowReducer, from);
