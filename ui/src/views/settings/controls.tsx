import type { ReactNode } from 'react';

interface SettingRowProps {
  label: string;
  description: string;
  /** The id of the row's control, when it is a form field. */
  htmlFor?: string;
  descriptionClass?: string;
  className?: string;
  children: ReactNode;
}

export function SettingRow({ label, description, htmlFor, descriptionClass, className, children }: SettingRowProps) {
  return (
    <div className={className ? `setting-item ${className}` : 'setting-item'}>
      <div className="setting-info">
        {htmlFor ? <label htmlFor={htmlFor}>{label}</label> : <span>{label}</span>}
        <p className={descriptionClass ? `setting-description ${descriptionClass}` : 'setting-description'}>{description}</p>
      </div>
      {children}
    </div>
  );
}

export function Toggle({ id, checked, onChange }: { id: string; checked: boolean; onChange: () => void }) {
  return (
    <label className="toggle">
      <input id={id} type="checkbox" checked={checked} onChange={onChange} />
      <span className="toggle-slider" />
    </label>
  );
}
