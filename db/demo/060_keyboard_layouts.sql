-- Demo keyboard layout "Deutsch": a full German keyboard (QWERTZ) for the on-screen keyboard,
-- with digits, umlauts, sharp s, the Shift and AltGr characters shown on the keys, Caps Lock,
-- Backspace, Enter, Tab, the arrow keys and the modifiers. Stored as a template row, so every
-- database gets it by synchronisation. The text is written as a save of the layout editor
-- writes it (lines end with CR LF), so loading and saving it again changes nothing.
INSERT INTO keyboard_layouts (kblay_name, kblay_kunde, kblay_data)
VALUES ('Deutsch', 'VORLAGE', replace($layout$
@Comment=Deutsche Tastatur (QWERTZ) mit Umlauten, ß und AltGr-Zeichen
@Font=Name:DejaVu Sans;Size:-16;Small:-11
Zirkumflex=None:^;Shift:°
1=Mapping:49;None:1;Shift:!;PosX:40
2=Mapping:50;None:2;"Shift:""";AltGr:²;PosX:80
3=Mapping:51;None:3;Shift:§;AltGr:³;PosX:120
4=Mapping:52;None:4;Shift:$;PosX:160
5=Mapping:53;None:5;Shift:%;PosX:200
6=Mapping:54;None:6;Shift:&;PosX:240
7=Mapping:55;None:7;Shift:/;AltGr:{;PosX:280
8=Mapping:56;None:8;Shift:(;AltGr:[;PosX:320
9=Mapping:57;None:9;Shift:);AltGr:];PosX:360
0=Mapping:48;None:0;Shift:=;AltGr:};PosX:400
Eszett=None:ß;Shift:?;AltGr:\;PosX:440
Akut=None:´;Shift:`;PosX:480
Back=None:::Back;PosX:520;Width:80
Tab=None:::Tab;PosY:40;Width:60
Q=Mapping:81;None:q;Shift:Q;AltGr:@;PosX:60;PosY:40
W=Mapping:87;None:w;Shift:W;PosX:100;PosY:40
E=Mapping:69;None:e;Shift:E;AltGr:€;PosX:140;PosY:40
R=Mapping:82;None:r;Shift:R;PosX:180;PosY:40
T=Mapping:84;None:t;Shift:T;PosX:220;PosY:40
Z=Mapping:90;None:z;Shift:Z;PosX:260;PosY:40
U=Mapping:85;None:u;Shift:U;PosX:300;PosY:40
I=Mapping:73;None:i;Shift:I;PosX:340;PosY:40
O=Mapping:79;None:o;Shift:O;PosX:380;PosY:40
P=Mapping:80;None:p;Shift:P;PosX:420;PosY:40
Ue=None:ü;Shift:Ü;PosX:460;PosY:40
Plus=Mapping:107;None:+;Shift:*;AltGr:~;PosX:500;PosY:40
Enter=None:::Enter;PosX:540;PosY:40;Width:60;Height:80
Caps=None:::Caps;PosY:80;Width:60
A=Mapping:65;None:a;Shift:A;PosX:60;PosY:80
S=Mapping:83;None:s;Shift:S;PosX:100;PosY:80
D=Mapping:68;None:d;Shift:D;PosX:140;PosY:80
F=Mapping:70;None:f;Shift:F;PosX:180;PosY:80
G=Mapping:71;None:g;Shift:G;PosX:220;PosY:80
H=Mapping:72;None:h;Shift:H;PosX:260;PosY:80
J=Mapping:74;None:j;Shift:J;PosX:300;PosY:80
K=Mapping:75;None:k;Shift:K;PosX:340;PosY:80
L=Mapping:76;None:l;Shift:L;PosX:380;PosY:80
Oe=None:ö;Shift:Ö;PosX:420;PosY:80
Ae=None:ä;Shift:Ä;PosX:460;PosY:80
Raute=None:#;Shift:';PosX:500;PosY:80
ShiftL=None:::Shift;PosY:120;Width:50
Kleiner=None:<;Shift:>;AltGr:|;PosX:50;PosY:120
Y=Mapping:89;None:y;Shift:Y;PosX:90;PosY:120
X=Mapping:88;None:x;Shift:X;PosX:130;PosY:120
C=Mapping:67;None:c;Shift:C;PosX:170;PosY:120
V=Mapping:86;None:v;Shift:V;PosX:210;PosY:120
B=Mapping:66;None:b;Shift:B;PosX:250;PosY:120
N=Mapping:78;None:n;Shift:N;PosX:290;PosY:120
M=Mapping:77;None:m;Shift:M;AltGr:µ;PosX:330;PosY:120
Komma=Mapping:188;None:,;"Shift:;";PosX:370;PosY:120
Punkt=Mapping:190;None:.;Shift::;PosX:410;PosY:120
Minus=Mapping:109;None:-;Shift:_;PosX:450;PosY:120
ShiftR=None:::Shift;PosX:490;PosY:120;Width:70
Hoch=None:::▲;PosX:560;PosY:120
Strg=None:::Strg;PosY:160;Width:60
Alt=None:::Alt;PosX:60;PosY:160;Width:50
AltGr=None:::AltGr;PosX:400;PosY:160;Width:60
Links=None:::◄;PosX:480;PosY:160
Runter=None:::▼;PosX:520;PosY:160
Rechts=None:::►;PosX:560;PosY:160
Leer=None: ;PosX:110;PosY:160;Width:290
$layout$, E'\n', E'\r\n'));

-- The dollar-quoted text starts and ends with a line break of its own; the stored text does not.
UPDATE keyboard_layouts SET kblay_data = btrim(kblay_data, E'\r\n') WHERE kblay_name = 'Deutsch';
