-- Demo settings: German texts (language column 0).
INSERT INTO settings (s_vari, s_inha) VALUES ('LangC', '0');
