import type { TaskFields } from '../../core/settings';
import { FIELD_LABELS } from '../../core/taskRowRules';
import { Menu, MenuHeading } from '../../shared/Menu';

/** "Show fields": one check box per row field; each change saves the whole record. */
export function VisibleFieldsMenu({
  fields,
  onChange,
}: {
  fields: TaskFields;
  onChange(fields: TaskFields): void;
}) {
  return (
    <Menu
      label="Choose visible fields"
      title="Choose which fields to show"
      panelLabel="Show fields"
      buttonClassName="icon-button fields-button"
      button={
        <svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true">
          <path
            d="M2 4h12M2 8h12M2 12h12"
            stroke="currentColor"
            strokeWidth="1.6"
            strokeLinecap="round"
          />
          <circle cx="5" cy="4" r="1.8" fill="var(--bg)" stroke="currentColor" strokeWidth="1.4" />
          <circle cx="11" cy="8" r="1.8" fill="var(--bg)" stroke="currentColor" strokeWidth="1.4" />
          <circle cx="7" cy="12" r="1.8" fill="var(--bg)" stroke="currentColor" strokeWidth="1.4" />
        </svg>
      }
    >
      {() => (
        <>
          <MenuHeading>Show fields</MenuHeading>
          {FIELD_LABELS.map(([key, label]) => (
            <label key={key} className="menu-item fields-entry">
              <input
                type="checkbox"
                checked={fields[key]}
                onChange={() => onChange({ ...fields, [key]: !fields[key] })}
              />
              {label}
            </label>
          ))}
        </>
      )}
    </Menu>
  );
}
