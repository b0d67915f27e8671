import { TaskList } from '../../tasks/taskList/TaskList';
import { TodaysClear } from '../../tasks/taskList/TodaysClear';
import { viewSlots } from './viewSlots';

/** The `tasks` tab: the weekly recap card when due, "Today's clear", then the task list. */
export function TasksTab() {
  const Recap = viewSlots.recapCard;
  return (
    <>
      {Recap ? <Recap /> : null}
      <TodaysClear />
      <TaskList />
    </>
  );
}
