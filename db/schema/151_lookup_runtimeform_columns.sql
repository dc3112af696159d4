-- Columns the F2 look-up and the runtime forms read: the look-up definition's position and
-- configuration, the remark categories' field mapping (which result field goes into which
-- control of the form), and the runtime form's text in form-text notation. Added only
-- where missing, so the file can follow any earlier definition of them.
ALTER TABLE f2poss ADD COLUMN IF NOT EXISTS pos       varchar(40);
ALTER TABLE f2poss ADD COLUMN IF NOT EXISTS f2_config text;

ALTER TABLE f2rck ADD COLUMN IF NOT EXISTS f2r_f2rckfieldn  varchar(100);
ALTER TABLE f2rck ADD COLUMN IF NOT EXISTS f2r_forcomponent varchar(100);
ALTER TABLE f2rck ADD COLUMN IF NOT EXISTS f2r_forfield     varchar(100);
ALTER TABLE f2rck ADD COLUMN IF NOT EXISTS f2r_pos          integer;

ALTER TABLE runtimeforms ADD COLUMN IF NOT EXISTS rtf_textdfm text;

-- Runtime form 10010: the connect dialog of the SQL console. The caller fills the start
-- values by control name ("CAPTION", the login edits) and shows the controls it lists in
-- "VisibleControls" (the optional ones start hidden); the password edit is masked.
INSERT INTO runtimeforms (rtf_id, rtf_name, rtf_modul, rtf_textdfm)
VALUES (10010, 'Verbindung', 'TFormSql', $dfm$object RuntimeForm10010: TForm
  Left = 0
  Top = 0
  Width = 380
  Height = 270
  object lbHost: TQorLabel
    Left = 12
    Top = 14
    Width = 110
    Height = 17
    Caption = 'Server'
  end
  object edHost: TQorEdit
    Left = 130
    Top = 10
    Width = 230
    Height = 24
  end
  object lbPort: TQorLabel
    Left = 12
    Top = 44
    Width = 110
    Height = 17
    Caption = 'Port'
  end
  object edPort: TQorEdit
    Left = 130
    Top = 40
    Width = 80
    Height = 24
    _Numeric = True
  end
  object lbDatabase: TQorLabel
    Left = 12
    Top = 74
    Width = 110
    Height = 17
    Caption = 'Datenbank'
  end
  object edDatabase: TQorEdit
    Left = 130
    Top = 70
    Width = 230
    Height = 24
  end
  object lbUsername: TQorLabel
    Left = 12
    Top = 104
    Width = 110
    Height = 17
    Caption = 'Benutzer'
  end
  object edUsername: TQorEdit
    Left = 130
    Top = 100
    Width = 230
    Height = 24
  end
  object lbPassword: TQorLabel
    Left = 12
    Top = 134
    Width = 110
    Height = 17
    Caption = 'Passwort'
  end
  object edPassword: TQorEdit
    Left = 130
    Top = 130
    Width = 230
    Height = 24
    PasswordChar = '*'
  end
  object lbUsernameAfterConnect: TQorLabel
    Left = 12
    Top = 164
    Width = 110
    Height = 17
    Caption = 'danach als'
    Visible = False
  end
  object edUsernameAfterConnect: TQorEdit
    Left = 130
    Top = 160
    Width = 230
    Height = 24
    Visible = False
  end
  object lbUsernameAfterConnect2: TQorLabel
    Left = 130
    Top = 186
    Width = 230
    Height = 17
    Caption = '(SET ROLE nach der Anmeldung)'
    Visible = False
  end
  object lbReset: TQorLabel
    Left = 32
    Top = 214
    Width = 320
    Height = 17
    Caption = 'Verbindung zurücksetzen'
    Visible = False
  end
  object cbReset: TQorCheckBox
    Left = 12
    Top = 212
    Width = 18
    Height = 20
    Visible = False
  end
end
$dfm$)
ON CONFLICT (rtf_id) DO NOTHING;
SELECT setval(pg_get_serial_sequence('runtimeforms', 'rtf_id'),
              greatest((SELECT max(rtf_id) FROM runtimeforms), 10010));
