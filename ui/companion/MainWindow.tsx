export { MainWindow, type MainWindowProps } from './mainWindow/MainWindow';
